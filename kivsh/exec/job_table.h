// The jobs kivsh keeps at a terminal: pipelines that run in the background or stopped, numbered
// from 1, with the current job (+) and the previous one (-) that fg, bg and kill name by default,
// and the lines that show them.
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
  pid_t group;
  std::string text; // the command as written
  std::vector<job_process> processes;
  bool changed = false;   // stopped or ended since it was last shown
  bool has_modes = false; // `modes` holds the terminal's modes as the job left them when it stopped
  struct termios modes = {};
};

// All the jobs, by number.
std::vector<job> &job_table();

// Stopped when some process is and none runs; done when all are.
job_state state_of(const job &j);

// Enters `j` with the number after the highest in use, as the current job unless the current one
// is stopped and `j` is not. Returns its number.
int job_add(job j);

// The job numbered `number`, or null.
job *job_numbered(int number);

// The job `pid` belongs to and its record of it, or null.
job *job_of_process(pid_t pid, job_process **process);

// Forgets the job numbered `number`. When it was the current job, a stopped previous job, else
// the newest stopped, else the newest running one becomes current.
void job_remove(int number);

// Makes the job numbered `number` the current one. The previous one is the job that was current
// if it is stopped, else the newest stopped, else the newest running job, as bash chooses.
void job_make_current(int number);

// The numbers of the current and the previous job; 0 when there is none.
int job_current();
int job_previous();

// What `jobs` shows of `j`: "[1]+  Stopped                 sleep 30", a running job's command
// followed by " &".
std::string job_line(const job &j);

// A signal's description, as the notices show a process killed by it ("Terminated", "Killed"),
// with " (core dumped)" when it left a core.
std::string signal_description(int wait_status);
