// Word expansion, in POSIX's order: tilde, parameters, command substitution, field splitting on
// IFS, pathname expansion, quote removal.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "list.h"
#include "syntax/tree.h"

// The status of a command whose expansion failed, as in sh; a script then ends.
constexpr int kExpansionFailure = 2;

// The words, patterns and targets given to these functions are the parser's, with the notes of
// their substitutions (substitution_ends in syntax/tree.h); any other text goes to expand_value,
// expand_parameters or expand_here_document.

// Appends the fields of the `word` records in `words` to *fields. False when an expansion failed,
// after reporting it on standard error as "kivsh: ...". When the first word is a declaration
// utility as written (export: expand_hooks.declaration), its operands written NAME=value expand
// as assignments do: one field each, tildes after the =.
bool expand_words(list *words, std::vector<std::string> *fields);

// Appends the fields of the `word` records in `words` as expand_words does, none taken as a
// command name: for's words.
bool expand_fields(list *words, std::vector<std::string> *fields);

// The text of a here-document whose delimiter was not quoted: `body` with parameters, command
// substitutions and arithmetic expanded and backslashes read as in double quotes, except that
// a " is an ordinary character. False after reporting a failure.
bool expand_here_document(const char *body, std::string *text);

// A case pattern as written, expanded without field splitting or pathname expansion into an
// fnmatch(3) pattern in which what was quoted matches only itself. False after reporting a
// failure.
bool expand_pattern(const char *text, std::string *pattern);

// The value of an assignment word NAME=value, NAME `name_length` bytes: tilde after the = and
// after each unquoted :, parameters, command substitution, quote removal; no field splitting or
// pathname expansion. False after reporting a failure.
bool expand_assignment(const word *assignment, size_t name_length, std::string *value);

// A text that is no word of the parser's (a variable's value, such as PS4), expanded as an
// assignment's value is. False after reporting a failure.
bool expand_value(const char *text, std::string *value);

// The file or descriptor a redirection names: its target as written expanded without field
// splitting or pathname expansion (and so case's word). False after reporting a failure.
bool expand_redirection_target(const char *text, std::string *target);

// `text` with its parameters expanded and nothing else: quotes, backslashes and substitutions
// stay as written, as in the prompts and ENV. False after reporting a failure.
bool expand_parameters(const char *text, std::string *value);

// What expansion asks of the world outside it; main sets the shell's own (substitute_command,
// builtin_declares), a test or a fuzzer its stand-ins.
struct expansion_hooks {
  // Runs a command substitution's `text`: its output into *output and its exit status into
  // *status; false after reporting a failure to start it.
  bool (*substitute)(const std::string &text, std::string *output, int *status);
  // Whether the command name as written (the `length` bytes at `name`) is a declaration utility,
  // whose operands written NAME=value expand as assignments. Null: none is.
  bool (*declaration)(const char *name, size_t length);
};
extern expansion_hooks expand_hooks;
