// Where kivsh's lines come from: GNU readline at a terminal, plain lines otherwise.
#pragma once

#include <stddef.h>

// Prepares to read standard input: with readline, a prompt and Ctrl-C handling when it is a
// terminal; line by line otherwise. kivsh adds nothing to the history itself.
void reader_start(const char *prompt);

// The next line, without its newline, as a malloc string the caller frees, with its length in
// *length (a line may hold NUL bytes). Null at the end of input. At a terminal, Ctrl-C abandons
// the line being typed and prompts afresh. Also null when standard input cannot be read: the
// error is then reported on standard error and reader_failed() is true.
char *read_line(size_t *length);

// Leaves standard input right after the last line read, for a command about to run or whoever
// reads it once kivsh ends. Lines read after it continue from there.
void reader_release_input();

// True once standard input could not be read.
bool reader_failed();
