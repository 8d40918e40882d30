// Running text as commands of the shell itself, for eval, . and traps.
#pragma once

#include <stddef.h>

// Parses the `length` bytes at `text` and runs them, its lines counted from shell.line. Their
// status; 2 after reporting a syntax error, which ends a script. *interrupted, when given, tells
// whether Ctrl-C interrupted them.
int run_text(const char *text, size_t length, bool *interrupted = nullptr);
