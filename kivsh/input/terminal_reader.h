// Lines typed at a terminal, edited with GNU readline. The prompt and the editing go to standard
// error, so that standard output holds only what commands print.
#pragma once

#include <stddef.h>

// Prepares readline: `prompt`, Tab completion, and kivsh's own handling of the signals a user
// sends from the keyboard. `on_interrupt` runs when Ctrl-C abandons a line at the prompt.
void terminal_reader_start(const char *prompt, void (*on_interrupt)());

// The next line as a malloc string the caller frees, or null when the user ends the input. A
// paste of several lines gives them one by one, without prompting again in between.
char *read_terminal_line();

// A command was killed by Ctrl-C: the lines left from a paste are dropped, and the next prompt
// starts on a line of its own.
void terminal_command_interrupted();
