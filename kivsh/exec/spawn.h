// Starting the processes of commands: programs with vfork and execve, the shell's own children
// with fork. Every process kivsh starts is started here.
#pragma once

#include <sys/types.h>

#include <string>

#include "exec/redirect.h"

// Starts the program argv[0], searched on the folders of `search` (a PATH value; null when PATH
// is unset) when its name has no '/', with `environment` and its descriptors set up by `plan`; a
// background one ignores SIGINT and SIGQUIT. Returns its pid; or, after reporting why it cannot
// run on the standard error `plan` gives it, -1 with *status 127 (not found) or 126 (cannot run).
// A background command that cannot run still has a process, which ends with that status.
pid_t spawn_program(char **argv, char *const *environment, const char *search,
                    const redirect_plan &plan, bool background, int *status);

// Where `name` is in the folders of `dirs` (as PATH names them; null for a default): the first
// executable regular file, into *path; else false, with *error saying why none is (ENOENT, or
// EACCES when one was found that cannot be run).
bool find_program(const char *name, const char *dirs, std::string *path, int *error);

// Executes the program argv[0], searched on PATH as spawn_program does, in place of the shell,
// with its signals as a program started in the foreground has them. Returns only when it could
// not, after reporting why, with the status: 127 (not found) or 126 (cannot run).
int exec_program(char **argv, char *const *environment);

// Writes what standard output holds, if anything.
void flush_pending();

// Forks a child of the shell (a builtin in a pipeline, a background list, a command
// substitution): 0 in the child, its pid in the shell, -1 after reporting the failure. `in_job`:
// the child is a process of the job being started, not a command substitution.
pid_t fork_shell(bool in_job);

// In a child of the shell: makes `to` the descriptor `from` is, open across exec.
void move_descriptor(int from, int to);

// Ends a child of the shell with `status` after the EXIT trap it set itself, if any; or as killed
// by SIGINT when its command was.
[[noreturn]] void finish_child(int status, bool interrupted);
