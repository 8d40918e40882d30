// Job control at a terminal: kivsh holds the terminal in a process group of its own, and each job
// runs in a group of its own that has the terminal while it runs in the foreground. Off in scripts
// and in every child of the shell, where none of it costs anything.
#pragma once

#include <sys/types.h>
#include <termios.h>

// Takes the terminal on standard input: waits until kivsh's group is in its foreground, ignores
// the stop signals, moves kivsh to a group of its own that the terminal then serves, and keeps the
// terminal's modes as kivsh's own. Ctrl-Z never stops kivsh itself; without a terminal that
// controls kivsh, job control stays off.
void job_control_start();

// Whether kivsh runs jobs in groups of their own.
bool job_control_on();

// set -m and set +m: job control on or off. Turned on without the terminal job_control_start
// took (in a script), background jobs still run in groups of their own, which the terminal never
// serves.
void job_control_set(bool wanted);

// As kivsh ends: gives the terminal back to the group kivsh started in.
void job_control_stop();

// In a child of the shell: no job control of its own.
void job_control_forget();

// Whether a job started now runs in a group of its own: with job control, one in the background
// always, one in the foreground only when kivsh holds the terminal to give it (without, it reads
// the terminal as with no job control).
bool job_control_groups(bool foreground);

// Where a new process of a job goes: `group` -1 when it joins none, 0 for a new group of its own,
// else that group; a foreground job's first process takes the terminal.
struct job_place {
  pid_t group;
  bool foreground;
  int terminal;
};

// The place of a job's next process, `group` the job's group so far (0 before its first process).
job_place job_place_in(pid_t group, bool foreground);

// In the new process, before it runs anything: joins the group `place` names, takes the terminal
// when it asks, and lets the stop signals stop it, whatever kivsh was started with (a job that
// could not be stopped would defeat Ctrl-Z, and one that reads the terminal from the background
// would fail instead of waiting for fg). Only system calls: safe in a vfork child.
void job_enter(const job_place &place);

// In the shell, once process `pid` started at `place`: the same group, made before anything waits
// on it. Returns the job's group.
pid_t job_entered(pid_t pid, const job_place &place);

// Gives the terminal to the group `group`, with `modes` first when not null.
void terminal_give(pid_t group, const struct termios *modes);

// Takes the terminal back for kivsh. The modes the job left become kivsh's own, unless
// `restore_modes` (a job stopped or killed by a signal), which puts kivsh's own back.
void terminal_take(bool restore_modes);

// The terminal's modes now into *modes; false without a terminal.
bool terminal_modes(struct termios *modes);
