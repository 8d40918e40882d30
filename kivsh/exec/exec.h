// Running parsed commands: and-or lists, pipelines, redirections, builtins and programs.
#pragma once

#include <string>

#include "list.h"

// What running a line asks of the shell afterwards.
struct run_result {
  int status;               // the last pipeline's status, as $? shows it
  bool exit_shell;          // `exit` ran in the shell itself: end with `status`
  bool interrupted = false; // the foreground program kivsh waited for was killed by SIGINT
};

// Runs the and_or records of a parse result in order, updating $? after each pipeline; the text
// parsed began on line shell.line. Standard
// input is released to the commands (the before-fork hook, shell.h) before any process is started.
// The caller gives the result back with tree_release (exec/functions.h) once it has run: the
// functions it defines keep it.
run_result run_line(list *and_ors);

// Runs `text` as a command substitution in a child: its standard output, trailing newlines
// removed, into *output, and its exit status into *status. False after reporting a failure to
// start it, or when Ctrl-C interrupted it (see wait_take_interrupt).
bool substitute_command(const std::string &text, std::string *output, int *status);
