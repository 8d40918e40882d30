#include "exec/job_notices.h"

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

#include "exec/job_control.h"
#include "shell.h"

namespace {

// The notices of the jobs that stopped or ended since they were last shown, in order; forgets the
// ended ones. With `own_line`, a stopped job's notice starts on a line of its own, after a Ctrl-Z
// the terminal echoed, say.
std::string changes(bool own_line) {
  job_reap();
  std::string notices;
  for (job &j : job_table()) {
    if (!j.changed)
      continue;
    j.changed = false;
    if (own_line && state_of(j) == job_state::stopped)
      notices += '\n';
    notices += job_line(j) + '\n';
  }
  job_forget_ended();
  return notices;
}

// Writes those notices on standard error.
void announce_changes() {
  fputs(changes(true).c_str(), stderr);
}

} // namespace

void jobs_notify() {
  if (job_control_on() && shell.interactive)
    announce_changes();
}

std::string jobs_news() {
  return job_control_on() && shell.interactive ? changes(false) : std::string();
}

int job_conclude_foreground(job &j) {
  if (state_of(j) == job_state::stopped) {
    j.changed = true;
    int status = 0;
    for (const job_process &p : j.processes)
      if (p.state == job_state::stopped)
        status = status_of(p.wait_status);
    announce_changes();
    return status;
  }
  int last = j.processes.back().wait_status;
  if (WIFSIGNALED(last) && WTERMSIG(last) != SIGINT && WTERMSIG(last) != SIGPIPE)
    fprintf(stderr, "%s\n", signal_description(last).c_str());
  return status_of(last);
}
