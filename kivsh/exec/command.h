// Simple commands: their words expanded, then a builtin run or a program started, with the
// command's assignments and redirections.
#pragma once

#include <sys/types.h>

#include "syntax/tree.h"

// Runs `cmd` as a foreground command of the shell itself: a builtin in the shell, a program
// waited for. Returns its status; *interrupted when the program was killed by SIGINT.
int run_command(command *cmd, bool *interrupted);

// In a child of the shell: `cmd` (or none, null) is the last command the process runs, so that a
// program it names without redirections takes the process's place instead of starting in a
// process of its own, as sh does.
void command_runs_last(const command *cmd);

// How a command started as a process of its own finds its descriptors: standard input from `in`
// and standard output to `out` (-1: the shell's own); `spare` (or -1) is a pipe end it must not
// keep. A background command ignores SIGINT and SIGQUIT and reads /dev/null unless redirected.
struct process_setup {
  int in, out, spare;
  bool background;
};

// Starts `cmd` as a process: a program directly, anything else in a child of the shell. Its pid;
// or -1 when it did not start, with its status in *status.
pid_t start_command(command *cmd, const process_setup &setup, int *status);
