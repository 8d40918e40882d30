// Waiting for the processes kivsh starts: the foreground ones, and the background ones that are
// reaped as they end and whose statuses are kept for `wait`.
#pragma once

#include <stddef.h>
#include <sys/types.h>

// The status $? shows for a waitpid status: the exit status, or 128 + N when killed by signal N.
int status_of(int wait_status);

// Waits for every process of a foreground pipeline, in order (with job control, for the job being
// started: see job_control.h). Returns the last one's status; *interrupted tells whether any was
// killed by SIGINT, and, in a script, kivsh was sent SIGINT while it waited. A process that stops
// is continued at once: without job control nothing else could continue it.
int jobs_wait_foreground(const pid_t *pids, size_t count, bool *interrupted);

// Waits for one process that is not a background job (a command substitution's child).
int jobs_wait_one(pid_t pid);

// Keeps `pid` as a background child, for `wait` and $!.
void jobs_add_background(pid_t pid);

// Collects the background children that have ended, without waiting, so none stays a zombie.
void jobs_reap();

// Takes note that the background child `pid` ended with `wait_status`, collected elsewhere.
void jobs_note_ended(pid_t pid, int wait_status);

// `wait PID`: waits for the background child `pid` and forgets it. Its status, or -1 when it is
// not a child of this shell (or was waited for already). At a terminal Ctrl-C ends either wait
// early with status 130.
int jobs_wait_background(pid_t pid);

// `wait`: waits for every background child and forgets them all; 0.
int jobs_wait_all();

// In a child of the shell: the parent's background children are not its own.
void jobs_forget();

// The shell ignores SIGINT and SIGQUIT while it starts a background command, which inherits that;
// jobs_keyboard_restore gives the shell its own handling back.
void jobs_keyboard_ignore();
void jobs_keyboard_restore();

// Whether the programs kivsh starts in the foreground are to be given SIGINT and SIGQUIT by
// default: at a terminal, where the shell ignores them itself. A script's programs inherit what
// the script was started with, and a background command's ignore them.
bool jobs_keyboard_defaults();

// Makes this process, and the commands it starts from now on, ignore SIGINT and SIGQUIT, as a
// background command's must.
void jobs_keyboard_ignored_in_commands();
