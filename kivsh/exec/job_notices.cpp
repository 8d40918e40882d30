#include "exec/job_notices.h"

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

#include "exec/job_control.h"
#include "shell.h"

namespace {

// Announces the jobs that stopped or ended since they were last shown, in order, and forgets the
// ended ones. A stopped job's notice starts on a line of its own, after a Ctrl-Z the terminal
// echoed, say.
void announce_changes() {
  job_reap();
  for (job &j : job_table()) {
    if (!j.changed)
      continue;
    j.changed = false;
    bool stopped = state_of(j) == job_state::stopped;
    fprintf(stderr, "%s%s\n", stopped ? "\n" : "", job_line(j).c_str());
  }
  job_forget_ended();
}

} // namespace

void jobs_notify() {
  if (job_control_on() && shell.interactive)
    announce_changes();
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
