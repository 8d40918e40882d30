/*
 * Keeps a single record of the job being started: job_begin resets it and job_started adds a
 * process to it after each start. job_wait then waits for a foreground job and puts it in the
 * table only if it stopped, while job_end enters a background one. With no job active, as in a
 * child after jobs_in_child, job_next_place, job_started and job_end change nothing. The keyboard
 * functions work apart from this record, on a count of nested calls.
 */
#include "exec/job_launch.h"

#include <signal.h>
#include <stdio.h>

#include <vector>

#include "exec/job_exit.h"
#include "exec/job_notices.h"
#include "exec/job_table.h"
#include "exec/job_wait.h"
#include "shell.h"

namespace {

// The job being started, between job_begin and job_end.
struct launch {
  bool active = false, foreground = false;
  bool tried = false;         // a process was asked to take the terminal
  bool waited = false;        // job_wait has waited for its group
  pid_t group = 0;            // with job control: 0 until its first process starts
  const char *text = nullptr; // in the tree being run, copied only when the job enters the table
  std::vector<job_process> processes; // its capacity kept from job to job
};
launch starting;
std::vector<launch> set_aside; // see job_set_aside

bool ignored_in_commands;

int ignore_depth;
struct sigaction saved_int, saved_quit;

} // namespace

void job_begin(const char *text, bool foreground) {
  starting.active = true;
  starting.foreground = foreground;
  starting.tried = starting.waited = false;
  starting.group = 0;
  starting.text = text;
  starting.processes.clear();
}

pid_t job_end() {
  if (!starting.active)
    return 0;
  starting.active = false;
  if (starting.foreground) {
    // Waiting for the group already took the terminal back; this covers a job whose process was to
    // have the terminal but whose group was not waited for.
    if (starting.tried && !starting.waited)
      terminal_take(true);
    return 0;
  }
  if (starting.processes.empty())
    return 0;
  pid_t last = starting.processes.back().pid;
  // The number 0 is a placeholder that job_add replaces. The processes are copied, not moved, so
  // that `starting` keeps their storage.
  job started{0, starting.group, starting.text, starting.processes};
  started.grouped = job_control_on();
  int number = job_add(std::move(started));
  if (job_control_on() && shell.interactive)
    fprintf(stderr, "[%d] %d\n", number, static_cast<int>(last));
  return last;
}

void job_set_aside() {
  set_aside.push_back(std::move(starting));
  starting = launch{};
}

void job_take_back() {
  // Needs an earlier job_set_aside not yet taken back, since back() of an empty vector is
  // undefined.
  starting = std::move(set_aside.back());
  set_aside.pop_back();
}

job_place job_next_place() {
  if (!starting.active)
    return {-1, false, -1};
  job_place place = job_place_in(starting.group, starting.foreground);
  starting.tried |= place.foreground;
  return place;
}

void job_started(pid_t pid) {
  if (!starting.active)
    return;
  // With groups, the group returned here is where job_next_place sends the following processes;
  // without, the first pid stands in for it.
  if (job_control_groups(starting.foreground))
    starting.group = job_entered(pid, job_place_in(starting.group, starting.foreground));
  else if (starting.processes.empty())
    starting.group = pid;
  starting.processes.push_back({pid, job_state::running, 0});
}

int job_wait(const pid_t *pids, size_t count, bool *interrupted) {
  if (!starting.active || !starting.foreground || !job_control_groups(true))
    return wait_processes(pids, count, interrupted);
  *interrupted = false;
  starting.waited = true;
  if (starting.processes.empty()) {
    terminal_take(true);
    return 0;
  }
  job waited{0, starting.group, starting.text, starting.processes};
  waited.grouped = true;
  wait_group(&waited, interrupted);
  if (state_of(waited) != job_state::stopped)
    return job_conclude_foreground(waited);
  // Entered before it is concluded, so that the notice has a number and the `changed` mark is set
  // on the table's own record.
  return job_conclude_foreground(*job_numbered(job_add(std::move(waited))));
}

void jobs_in_child() {
  starting.active = false;
  job_control_forget();
  job_table_inherit();
  job_exit_in_child();
}

void jobs_keyboard_ignore() {
  // Only the outermost call saves the handlers: a nested one would save SIG_IGN over them. After
  // two calls, the first restore leaves the depth at 1 and changes nothing.
  if (ignore_depth++ > 0)
    return;
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &saved_int);
  sigaction(SIGQUIT, &ignore, &saved_quit);
}

void jobs_keyboard_restore() {
  if (--ignore_depth > 0)
    return;
  sigaction(SIGINT, &saved_int, nullptr);
  sigaction(SIGQUIT, &saved_quit, nullptr);
}

bool jobs_keyboard_defaults() {
  return !ignored_in_commands && shell.interactive;
}

void jobs_keyboard_ignored_in_commands() {
  ignored_in_commands = true;
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
}
