// Waiting for the processes kivsh starts: a foreground pipeline's, a command substitution's, and
// the jobs `wait` and fg wait for.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include "exec/job_table.h"

// Waits for every process of a foreground pipeline that runs without a group of its own, in
// order. Returns the last one's status; *interrupted tells whether any was killed by SIGINT and,
// in a script, kivsh was sent SIGINT while it waited. A process that stops is continued at once:
// without job control nothing else could continue it.
int wait_processes(const pid_t *pids, size_t count, bool *interrupted);

// At a terminal, where kivsh ignores SIGINT, Ctrl-C is noted from here to wait_substitution: kivsh
// reads a command substitution's output and waits for its child meanwhile.
void interrupt_watch_begin();

// Waits for a command substitution's child `pid`; its status. *interrupted when Ctrl-C came since
// interrupt_watch_begin or the child was killed by SIGINT, at a terminal.
int wait_substitution(pid_t pid, bool *interrupted);

// Notes that Ctrl-C interrupted a builtin reading the terminal: wait_take_interrupt says so next.
void wait_note_interrupt();

// Whether Ctrl-C interrupted a wait of kivsh's own (a command substitution, `wait`) or the builtins
// kivsh itself runs at a terminal since this last said so: the rest of the line is then dropped.
bool wait_take_interrupt();

// In an interactive kivsh, catches SIGINT outside the prompt (unless it came ignored), so that
// Ctrl-C stops a loop of builtins as it stops a program: kivsh's commands get the default action.
void wait_catch_keyboard_interrupts();

// Waits until no process of `j`, a job in the group `j.group`, runs any more; then the terminal is
// kivsh's again, with the modes a stopped job leaves kept in `j`; kivsh's own modes are put back
// only after a job that stopped or was killed by a signal. *interrupted when any was killed by
// SIGINT. SIGHUP meanwhile hangs up this job and every other one and ends kivsh.
void wait_group(job *j, bool *interrupted);

// `wait %N` (`pid` 0) or `wait PID` of a job's process: waits until the job, or that process,
// ends, or, with job control, stops; its status then (128 + the stop signal for a stopped one).
// A job that ended is forgotten.
int wait_job(int number, pid_t pid);

// `wait`: waits for every job of this shell until it ends or, with job control, stops; the ended
// ones are forgotten. 0. Both end early when a trapped signal comes (128 + its number) or, at a
// terminal, at Ctrl-C (130).
int wait_all_jobs();
