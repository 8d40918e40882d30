// Where kivsh's lines come from: GNU readline at a terminal, plain lines otherwise.
#pragma once

#include <stddef.h>

#include "input/script_reader.h"
#include "input/terminal_reader.h"

// Prepares to read standard input: with readline, prompts on standard error and kivsh's own
// signal handling when it is a terminal, answered through `hooks` (see terminal_reader.h); line
// by line otherwise. kivsh adds nothing to the history itself. `reads_on` says after which lines
// of a script the shell reads on alone (see script_reader.h).
void reader_start(const terminal_hooks &hooks, script_reads_on reads_on);

// Prepares to read a script from `fd`, a descriptor of kivsh's own that no command shares: it is
// never released.
void reader_start_file(int fd, script_reads_on reads_on);

// Whether the lines come from a terminal.
bool reader_at_terminal();

// The next line, without its newline, as a string kept until the next call, with its length in
// *length (a line may hold NUL bytes). Null at the end of input. At a terminal, Ctrl-C abandons
// the line being typed and prompts afresh, and each line of a paste comes on its own. Also null
// when standard input cannot be read: the error is then reported on standard error and
// reader_failed() is true.
char *read_line(size_t *length);

// What the next line continues of the command begun before it (see terminal_line_continues).
void reader_line_continues(line_continues what);

// How many lines read_line has given: the number of the last one.
long reader_line_number();

// Leaves standard input right after the last line read, for a command about to run or whoever
// reads it once kivsh ends. Lines read after it continue from there.
void reader_release_input();

// As reader_release_input for a builtin about to run, but for a file, which stays read ahead (a
// builtin that reads it starts after the block kivsh read, as in sh).
void reader_release_unseekable();

// For a builtin reading standard input: the next byte into *c from the lines kivsh read ahead of
// it, as from a pipe of packets, which a read of the builtin's own would cut, reading on for more
// the same way. 1 with a byte, 0 at the end, -1 on a failure (errno says why); -2 when kivsh
// holds nothing of what standard input now reads, and the builtin is to read it itself.
int reader_input_byte(char *c);

// True once standard input could not be read.
bool reader_failed();

// To be called when a command kivsh ran was killed by SIGINT. True at a terminal, where the shell
// goes on at a fresh prompt; false when the lines come from a script, which is to stop there.
bool reader_after_interrupt();
