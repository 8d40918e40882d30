// Job control at a terminal: kivsh holds the terminal in a process group of its own, each
// pipeline runs in a group of its own that has the terminal while it runs in the foreground, and
// the jobs that stop or run in the background are kept in the job table. Off in scripts and in
// every child of the shell, where none of it costs anything.
#pragma once

#include <sys/types.h>

// Takes the terminal on standard input: waits until kivsh's group is in its foreground, ignores
// the stop signals, moves kivsh to a group of its own that the terminal then serves, and keeps the
// terminal's modes as kivsh's own. Ctrl-Z never stops kivsh itself; without a terminal that
// controls kivsh, job control stays off.
void job_control_start();

// Whether kivsh runs jobs.
bool job_control_on();

// As kivsh ends: gives the terminal back to the group kivsh started in.
void job_control_stop();

// In a child of the shell: no job control of its own; the parent's jobs stay for `jobs` to list
// (`jobs | wc -l`), as they were when it started.
void job_control_forget();

// Starting a job: between job_begin and job_end, the processes kivsh starts (see spawn.cpp) go
// into the job's group. `text` is the command as written, for the notices.
void job_begin(const char *text, bool foreground);

// The job is started: a background one is entered in the table and announced ("[1] 4242"); a
// foreground one has been waited for, and the terminal is kivsh's again.
void job_end();

// Where the next process started goes: `group` -1 when no job is being started, 0 for a new group
// of its own, else that group; a foreground job's first process takes the terminal.
struct job_place {
  pid_t group;
  bool foreground;
  int terminal;
};
job_place job_next_place();

// In the new process, before it runs anything: joins the group `place` names, takes the terminal
// when it asks, and lets the stop signals stop it, whatever kivsh was started with (a job that
// could not be stopped would defeat Ctrl-Z, and one that reads the terminal from the background
// would fail instead of waiting for fg). Only system calls: safe in a vfork child.
void job_enter(const job_place &place);

// In the shell, once process `pid` has started at the place job_next_place gave.
void job_started(pid_t pid);

// Whether the processes of the job being started are waited for here, with job_wait_foreground.
bool job_waits_in_foreground();

// Waits for the foreground job being started until all its processes end or it stops; a stopped
// job enters the table, announced "[1]+  Stopped                 sleep 30". A process killed by a
// signal other than SIGINT or SIGPIPE is reported by the signal's description ("Killed"). SIGHUP
// meanwhile hangs up this job and every other one and ends kivsh. Returns the status $? shows;
// *interrupted when a process was killed by SIGINT.
int job_wait_foreground(bool *interrupted);

// Collects, without waiting, what became of the jobs' processes: ended, stopped or continued.
void job_control_reap();

// Takes note of a waitpid status of `pid` that was collected elsewhere.
void job_note(pid_t pid, int wait_status);

// Before a prompt: announces the jobs that ended or stopped since they were last shown, and
// forgets the ended ones.
void job_control_notify();

// exit or the end of input: whether kivsh may end. With stopped jobs, an attempt warns "There are
// stopped jobs." and refuses; the next line's attempt hangs them up and agrees.
bool job_control_may_exit();

// SIGHUP: sends every job SIGHUP, and SIGCONT to the stopped ones so that they get it.
void job_control_hang_up();

// The builtins' side (job_builtins.cpp): the number of the job that `written` names ("%N", "%%",
// "%+", "%-", "%TEXT", "%?TEXT", or N for fg and bg); 0 after reporting
// "kivsh: NAME: WRITTEN: no such job".
int job_named(const char *builtin_name, const char *written);

// jobs [%N...]: the lines of the jobs named, or of all; the ended ones are then forgotten.
void job_control_list(const int *numbers, int count, bool groups_only);

// fg: continues the job in the foreground and waits for it; its status.
int job_control_foreground(int number);

// bg: continues the stopped job in the background. False after reporting that it runs already.
bool job_control_background(int number);

// kill %N: sends `signal` to the job's group, and SIGCONT after it to a stopped job. False with
// errno set when it cannot be sent.
bool job_control_signal(int number, int signal);
