// Starting a job: between job_begin and job_end, the processes kivsh starts (see spawn.cpp) are
// the job's, in its process group with job control; a background job then enters the job table.
// And the keyboard's signals as the commands started get them.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include "exec/job_control.h"

// Starts a job; `text` is the command as written, for `jobs` and the notices.
void job_begin(const char *text, bool foreground);

// The job is started: a background one is entered in the table, and announced at a terminal
// ("[1] 4242"); a foreground one has been waited for, and the terminal is kivsh's again. Returns
// the pid of the job's last process, 0 when none started.
pid_t job_end();

// Sets the job being started aside, and takes it back (pairs nest): a command substitution that
// kivsh runs without a child of its own starts its processes, and jobs, apart from the command
// whose words it is in, as that child would.
void job_set_aside();
void job_take_back();

// Where the next process started goes (see job_control.h).
job_place job_next_place();

// In the shell, once process `pid` has started at the place job_next_place gave.
void job_started(pid_t pid);

// Waits for the foreground pipeline being started, whose processes are `pids`: with job control
// until all end or it stops, when it enters the table, announced "[1]+  Stopped    sleep 30".
// Returns the status $? shows; *interrupted when a process was killed by SIGINT (see
// wait_processes for a script's rule).
int job_wait(const pid_t *pids, size_t count, bool *interrupted);

// In a child of the shell: no job being started, no job control, the parent's jobs only listed.
void jobs_in_child();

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
