// Starting the processes of commands: programs with vfork and execve, the shell's own children
// with fork. Every process kivsh starts is started here.
#pragma once

#include <sys/types.h>

#include "exec/redirect.h"

// Starts the program argv[0], searched on the folders of `search` (a PATH value; null when PATH
// is unset) when its name has no '/', with `environment` and its descriptors set up by `plan`; a
// background one ignores SIGINT and SIGQUIT. Returns its pid; or, after reporting why it cannot
// run on the standard error `plan` gives it, -1 with *status 127 (not found) or 126 (cannot run).
// A background command that cannot run still has a process, which ends with that status.
pid_t spawn_program(char **argv, char *const *environment, const char *search,
                    const redirect_plan &plan, bool background, int *status);

// Forks a child of the shell (a builtin in a pipeline, a background list, a command
// substitution): 0 in the child, its pid in the shell, -1 after reporting the failure. `in_job`:
// the child is a process of the job being started, not a command substitution.
pid_t fork_shell(bool in_job);

// In a child of the shell: makes `to` the descriptor `from` is, open across exec.
void move_descriptor(int from, int to);

// Ends a child of the shell with `status`, or as killed by SIGINT when its command was.
[[noreturn]] void finish_child(int status, bool interrupted);
