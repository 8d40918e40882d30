// Running a parsed command: kivsh's builtins, or a program found on PATH.
#pragma once

#include "list.h"

// What a command asks of the shell once it has run.
struct run_result {
  int status;               // its exit status, as $? would show it
  bool exit_shell;          // `exit` ran: end the shell with `status`
  bool interrupted = false; // the program kivsh waited for was killed by SIGINT
};

// The names of the builtins, ending with a null.
extern const char *const builtin_names[];

// Runs the non-empty list of kiv_word records in `words`. `exit [N]` and `cd [DIR]` are builtins;
// anything else is forked and executed from PATH, and waited for; it finds standard input right
// after the line kivsh has read. `last_status` is what `exit` without an argument exits with.
// Errors go to standard error as "kivsh: what: why".
run_result run_words(list *words, int last_status);
