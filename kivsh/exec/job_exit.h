// Leaving the jobs behind: whether kivsh may end while jobs are stopped, and hanging up every job
// when it ends by a hangup. An interactive kivsh outlives SIGTERM.
#pragma once

#include <sys/types.h>

// Before each line is read: counts it, for job_exit_allowed. A hangup that came while a builtin
// ran ends kivsh here (see end_by_hangup).
void job_exit_next_line();

// exit or the end of input: whether kivsh may end. With stopped jobs, an attempt warns "There are
// stopped jobs." and refuses; the next line's attempt hangs them up and agrees.
bool job_exit_allowed();

// Sends every job of this shell SIGHUP, and SIGCONT to the stopped ones so that they get it.
void jobs_hang_up();

// A hangup while kivsh waits: hangs up the group `group` (or none when -1) and every job, and ends
// kivsh as killed by SIGHUP, with the terminal given back as it was found.
[[noreturn]] void end_by_hangup(pid_t group);

// At a terminal: SIGHUP is noted from now on (so that a wait ends early, see job_exit_hung_up),
// and SIGTERM caught to do nothing, which its commands then get at its default; either stays
// ignored when it came so.
void job_exit_watch_signals();

// Whether SIGHUP came since job_exit_watch_signals.
bool job_exit_hung_up();

// In a child of the shell: SIGHUP and SIGTERM as kivsh found them.
void job_exit_in_child();
