#include "exec/job_table.h"

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>

#include <algorithm>


namespace {

std::vector<job> jobs;
int current, previous;

// The newest job other than `besides` that is stopped, or else running; 0 when there is none.
int newest_besides(int besides) {
  for (job_state wanted : {job_state::stopped, job_state::running})
    for (auto j = jobs.rbegin(); j != jobs.rend(); ++j)
      if (j->number != besides && state_of(*j) == wanted)
        return j->number;
  return 0;
}

bool stopped(int number) {
  job *j = job_numbered(number);
  return j != nullptr && state_of(*j) == job_state::stopped;
}

// After the current job went or changed state: a stopped current job stays; else a stopped
// previous one, the newest stopped or the newest running job becomes current.
void reset_current() {
  if (stopped(current))
    return job_make_current(current);
  int candidate = stopped(previous) ? previous : newest_besides(0);
  if (candidate != 0) {
    job_make_current(candidate);
  } else {
    current = previous = 0;
  }
}

// "Running", "Stopped", "Done", "Exit 3" or the description of the signal that killed it.
std::string state_text(const job &j) {
  switch (state_of(j)) {
  case job_state::running:
    return "Running";
  case job_state::stopped:
    return "Stopped";
  case job_state::done:
    break;
  }
  int wait_status = j.processes.back().wait_status;
  if (WIFSIGNALED(wait_status))
    return signal_description(wait_status);
  int status = WEXITSTATUS(wait_status);
  return status == 0 ? "Done" : "Exit " + std::to_string(status);
}

} // namespace

std::vector<job> &job_table() {
  return jobs;
}

job_state state_of(const job &j) {
  bool any_stopped = false;
  for (const job_process &p : j.processes) {
    if (p.state == job_state::running)
      return job_state::running;
    any_stopped |= p.state == job_state::stopped;
  }
  return any_stopped ? job_state::stopped : job_state::done;
}

int job_add(job j) {
  j.number = jobs.empty() ? 1 : jobs.back().number + 1;
  int number = j.number;
  jobs.push_back(std::move(j));
  if (stopped(number) || !stopped(current))
    job_make_current(number);
  else
    reset_current();
  return number;
}

job *job_numbered(int number) {
  auto j = std::find_if(jobs.begin(), jobs.end(), [=](const job &c) { return c.number == number; });
  return j != jobs.end() ? &*j : nullptr;
}

job *job_of_process(pid_t pid, job_process **process) {
  for (job &j : jobs) {
    for (job_process &p : j.processes) {
      if (p.pid == pid) {
        *process = &p;
        return &j;
      }
    }
  }
  return nullptr;
}

void job_remove(int number) {
  jobs.erase(
      std::remove_if(jobs.begin(), jobs.end(), [=](const job &j) { return j.number == number; }),
      jobs.end());
  if (current == number || previous == number) {
    current = current == number ? 0 : current;
    previous = previous == number ? 0 : previous;
    reset_current();
  }
}

void job_make_current(int number) {
  if (current != number) {
    previous = current;
    current = number;
  }
  if (previous == current || !stopped(previous))
    previous = newest_besides(current);
}

int job_current() {
  return current;
}

int job_previous() {
  return previous;
}

std::string job_line(const job &j) {
  char marker = j.number == current ? '+' : j.number == previous ? '-' : ' ';
  char head[64];
  std::string state = state_text(j);
  snprintf(head, sizeof head, "[%d]%c  %-22s  ", j.number, marker, state.c_str());
  return head + j.text + (state_of(j) == job_state::running ? " &" : "");
}

std::string signal_description(int wait_status) {
  const char *description = strsignal(WTERMSIG(wait_status));
  return std::string(description) + (WCOREDUMP(wait_status) ? " (core dumped)" : "");
}
