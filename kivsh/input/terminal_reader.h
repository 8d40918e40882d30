// Lines typed at a terminal, edited with GNU readline. The prompt and the editing go to standard
// error, so that standard output holds only what commands print.
#pragma once

#include <stddef.h>

#include <string>

#include "syntax/parse_failure.h"

// What the terminal reader calls back, for the rest of the shell to answer.
struct terminal_hooks {
  void (*on_interrupt)();  // Ctrl-C abandoned the line being typed
  void (*on_end)(int);     // SIGHUP (the argument) or a hung-up terminal ends kivsh right after
  const char *(*prompt)(); // the prompt for the next line, asked as each line is begun
  // Once, as soon as the first prompt is up and before any key is read: what can wait for it.
  // True when it wrote lines on the terminal, after which the prompt is shown again.
  bool (*first_prompt_shown)();
  // A child of the shell ended or stopped while the prompt waited for a key (or just before): the
  // lines to write of it at once, empty for none. They go below the line being typed, and the
  // prompt and that line are drawn again below them.
  std::string (*children_changed)();
};

// Prepares readline: Tab completion, and kivsh's own handling of the signals a user sends from
// the keyboard, answered through `hooks`.
void terminal_reader_start(const terminal_hooks &hooks);

// The next line as a malloc string the caller frees, or null when the user ends the input. A
// paste of several lines gives them one by one, without prompting again in between. Under
// histexpand each line comes with its history references expanded (input/history_expand.h), shown
// first on standard error; a line whose expansion fails is reported and passed over, and so is
// one that asks only to be shown. A line of a here-document's body is never expanded.
char *read_terminal_line();

// What the next line read continues of the command the lines before it began, as their parse
// left it: for history expansion, which starts in its quote, or leaves a body alone.
void terminal_line_continues(line_continues what);

// A command was killed by Ctrl-C: the lines left from a paste are dropped, and the next prompt
// starts on a line of its own.
void terminal_command_interrupted();
