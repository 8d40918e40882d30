// Where kivsh's lines come from: GNU readline at a terminal, plain lines otherwise.
#pragma once

#include <stddef.h>

// Prepares to read standard input: with readline, a prompt and Ctrl-C handling when it is a
// terminal; line by line otherwise. kivsh adds nothing to the history itself.
void reader_start(const char *prompt);

// The next line, without its newline, as a malloc string the caller frees, with its length in
// *length (a line may hold NUL bytes). Null at the end of input. At a terminal, Ctrl-C abandons
// the line being typed and prompts afresh.
char *read_line(size_t *length);
