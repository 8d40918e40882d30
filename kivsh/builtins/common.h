// What builtins share: writing their output, quoting values for listings, checking names, and
// the consequence of a special builtin's error.
#pragma once

#include <stddef.h>

#include <string>

// Writes all of `text` to standard output; false after reporting a failure as "NAME: write error".
bool builtin_print(const char *name, const std::string &text);

// `value` in single quotes, read back by any sh as the same text.
std::string sh_quoted(const std::string &value);

// Whether the `length` bytes at `name` are a variable name; if not, reports it as
// "BUILTIN: `NAME': not a valid identifier".
bool valid_or_reported(const char *builtin_name, const char *name, size_t length);

// The error of a special builtin, already reported: a script ends with it, as sh's does; at a
// terminal the line goes on, as in bash. Returns `status`.
int special_builtin_failed(int status);

// The unsigned decimal `text` as a whole, into *n; false when it is not one or is above `most`.
bool parse_count(const char *text, long most, long *n);
