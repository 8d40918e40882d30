#include "exec/job_exit.h"

#include <signal.h>
#include <stdio.h>

#include "exec/job_control.h"
#include "exec/job_table.h"
#include "shell.h"
#include "signal_exit.h"

namespace {

// Lines read so far, and the one whose exit attempt was refused for stopped jobs.
long lines_read;
long warned_at = -2;

volatile sig_atomic_t hung_up;
bool watching;

void note_hangup(int) {
  hung_up = 1;
}

void do_nothing(int) {}

// Catches `signal` with `handler` unless it is ignored.
void catch_unless_ignored(int signal, void (*handler)(int), int flags) {
  struct sigaction action = {}, current;
  sigaction(signal, nullptr, &current);
  if (current.sa_handler == SIG_IGN)
    return;
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// Puts `signal` back to its default action when it is caught.
void default_if_caught(int signal) {
  struct sigaction current;
  sigaction(signal, nullptr, &current);
  if (current.sa_handler != SIG_IGN && current.sa_handler != SIG_DFL)
    ::signal(signal, SIG_DFL);
}

// Sends SIGHUP to the jobs that are stopped, or to all, then SIGCONT to the stopped ones. A job
// without a group of its own gets them process by process.
void hang_up(bool stopped_only) {
  for (const job &j : job_table()) {
    if (j.inherited)
      continue;
    bool stopped = state_of(j) == job_state::stopped;
    for (int signal : {SIGHUP, SIGCONT}) {
      if (signal == SIGHUP ? !stopped && stopped_only : !stopped)
        continue;
      if (j.grouped)
        kill(-j.group, signal);
      else
        for (const job_process &p : j.processes)
          if (p.state != job_state::done)
            kill(p.pid, signal);
    }
  }
}

} // namespace

void job_exit_next_line() {
  if (hung_up)
    end_by_hangup(-1);
  lines_read++;
}

bool job_exit_allowed() {
  if (!job_control_on() || !shell.interactive)
    return true;
  job_reap();
  bool any_stopped = false;
  for (const job &j : job_table())
    any_stopped |= state_of(j) == job_state::stopped;
  if (!any_stopped || warned_at == lines_read - 1) {
    hang_up(true);
    return true;
  }
  fputs("There are stopped jobs.\n", stderr);
  warned_at = lines_read;
  return false;
}

void jobs_hang_up() {
  hang_up(false);
}

void end_by_hangup(pid_t group) {
  if (group > 0) {
    kill(-group, SIGHUP);
    kill(-group, SIGCONT);
  }
  hang_up(false);
  if (job_control_on()) {
    terminal_take(true);
    job_control_stop();
  }
  exit_as_killed_by(SIGHUP);
}

void job_exit_watch_signals() {
  watching = true;
  catch_unless_ignored(SIGHUP, note_hangup, 0); // no SA_RESTART: a wait ends with EINTR
  catch_unless_ignored(SIGTERM, do_nothing, SA_RESTART);
}

bool job_exit_hung_up() {
  return hung_up;
}

void job_exit_in_child() {
  if (!watching)
    return;
  watching = false;
  for (int signal : {SIGHUP, SIGTERM})
    default_if_caught(signal);
}
