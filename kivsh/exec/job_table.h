// The jobs kivsh keeps, in scripts and at a terminal: the pipelines and lists that run in the
// background or stopped, numbered from 1, with the current job (+) and the previous one (-) that
// fg, bg, kill and wait name by default, the names the builtins give them (%N, %%, %?TEXT...) and
// the lines that show them. Job control only adds a process group per job and the terminal.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

enum class job_state { running, stopped, done };

struct job_process {
  pid_t pid;
  job_state state;
  int wait_status; // the last one waitpid gave, once stopped or done
};

struct job {
  int number;
  pid_t group;      // the job's process group with job control, else its first process
  std::string text; // the command as written
  std::vector<job_process> processes;
  bool changed = false;   // stopped or ended since it was last shown
  bool grouped = false;   // runs in a process group of its own, `group`
  bool inherited = false; // a parent shell's job: listed, but not a child of this process
  bool has_modes = false; // `modes` holds the terminal's modes as the job left them when it stopped
  struct termios modes = {};
};

// All the jobs, by number.
std::vector<job> &job_table();

// Stopped when some process is and none runs; done when all are.
job_state state_of(const job &j);

// Enters `j` with the number after the highest in use, as the current job unless the current one
// is stopped and `j` is not. Returns its number. Past a thousand ended jobs that no one asked
// about, the oldest are forgotten (their statuses remembered for `wait PID`).
int job_add(job j);

// The job numbered `number`, or null.
job *job_numbered(int number);

// The job `pid` belongs to and its record of it, or null.
job *job_of_process(pid_t pid, job_process **process);

// Forgets the job numbered `number`. When it was the current job, a stopped previous job, else
// the newest stopped, else the newest running one becomes current.
void job_remove(int number);

// Forgets the job numbered `number` once its processes' statuses are remembered for `wait PID`.
void job_retire(int number);

// Forgets the jobs that ended and have been shown so, remembering their statuses.
void job_forget_ended();

// The status of the process `pid` of a job forgotten by job_retire, which `wait PID` then takes:
// -1 when none is remembered.
int job_take_remembered(pid_t pid);

// In a child of the shell: the jobs stay to be listed (`jobs | cat`), but are not its children.
void job_table_inherit();

// Makes the job numbered `number` the current one. The previous one is the job that was current
// if it is stopped, else the newest stopped, else the newest running job, as bash chooses.
void job_make_current(int number);

// The numbers of the current and the previous job; 0 when there is none.
int job_current();
int job_previous();

// The number of the job `written` names ("%N", "%%", "%+", "%-", "%TEXT", "%?TEXT", or N); 0
// after reporting "kivsh: BUILTIN: WRITTEN: no such job".
int job_named(const char *builtin_name, const char *written);

// Takes note of the waitpid status of process `pid`: a job's process stopped, continued or ended.
// A job that stops becomes current.
void job_note(pid_t pid, int wait_status);

// Collects, without waiting, what became of the jobs' processes: ended, stopped or continued.
void job_reap();

// As job_reap, asking after each of the jobs' processes by its pid, so that no other child's status
// is taken (a process of a job being started, say): for a child of the shell, which inherits the
// table, to see it as it is.
void job_reap_own();

// The status $? shows for a waitpid status: the exit status, or 128 + N when killed or stopped by
// signal N.
int status_of(int wait_status);

// What `jobs` shows of `j`: "[1]+  Stopped                 sleep 30", a running job's command
// followed by " &". With `pids` ("jobs -l"), each process's pid, the later ones on lines of their
// own.
std::string job_line(const job &j, bool pids = false);

// A signal's description, as the notices show a process killed by it ("Terminated", "Killed"),
// with " (core dumped)" when it left a core.
std::string signal_description(int wait_status);
