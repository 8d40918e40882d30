/*
 * Keeps the jobs in one vector, in rising order of number, and derives a job's state from those of
 * its processes. The statuses waitpid gives reach the table through job_note, which marks a job
 * that stopped or ended as changed until a notice shows it. A job leaves through job_remove, or
 * through job_retire, which first saves its statuses for job_take_remembered. Adding and removing
 * jobs also chooses the current and previous ones again. Both can move the records, so pointers
 * and references to jobs must not be kept across them.
 */
#include "exec/job_table.h"
#include "error.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <algorithm>

namespace {

std::vector<job> jobs;
// 0 stands for no job, which works because numbering starts at 1.
int current, previous;

// Statuses of the processes of forgotten jobs, oldest first, for a `wait PID` that may never come.
struct remembered_status {
  pid_t pid;
  int status;
};
std::vector<remembered_status> remembered;

// Ended jobs kept unasked, and statuses remembered; the oldest are forgotten past this.
constexpr size_t kKeptEnded = 1024;

// The newest job other than `besides` that is stopped, or else running; 0 when there is none.
int newest_besides(int besides) {
  // The whole table is searched for a stopped job before a running one counts: with job 1 stopped
  // and job 2 running, the answer is 1.
  for (job_state wanted : {job_state::stopped, job_state::running})
    for (auto j = jobs.rbegin(); j != jobs.rend(); ++j)
      if (j->number != besides && state_of(*j) == wanted)
        return j->number;
  return 0;
}

// False for 0 and for a number no longer in the table, so callers can pass `current` and
// `previous` unchecked.
bool stopped(int number) {
  job *j = job_numbered(number);
  return j != nullptr && state_of(*j) == job_state::stopped;
}

// After the current job went or changed state: a stopped current job stays; else a stopped
// previous one, the newest stopped or the newest running job becomes current.
void reset_current() {
  // The current job stays, but the call still chooses the previous one again, which may have gone
  // or been continued.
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
  // The last process alone decides the text, so `false | true` shows "Done". Needs a job with at
  // least one process.
  int wait_status = j.processes.back().wait_status;
  if (WIFSIGNALED(wait_status))
    return signal_description(wait_status);
  int status = WEXITSTATUS(wait_status);
  return status == 0 ? "Done" : "Exit " + std::to_string(status);
}

// Records the waitpid status of `p`.
void note_process(job_process *p, int wait_status) {
  // `wait_status` keeps its old value here; it is read only for a stopped or done process.
  if (WIFCONTINUED(wait_status)) {
    p->state = job_state::running;
    return;
  }
  p->state = WIFSTOPPED(wait_status) ? job_state::stopped : job_state::done;
  p->wait_status = wait_status;
}

// Forgets the oldest ended jobs that no one asked about while there are too many of them.
void forget_oldest_ended() {
  size_t ended = 0;
  for (const job &j : jobs)
    ended += state_of(j) == job_state::done;
  // `i` stays put after a removal, because the next job has moved into that place. With 1025 ended
  // jobs, only the first is retired.
  for (size_t i = 0; ended > kKeptEnded && i < jobs.size();) {
    if (state_of(jobs[i]) == job_state::done) {
      job_retire(jobs[i].number);
      ended--;
    } else {
      i++;
    }
  }
}

// The job whose command begins with `text`, or holds it when `anywhere`: 0 when none, -1 when
// more than one.
int job_by_text(const char *text, bool anywhere) {
  // -1 sticks once two jobs match: with `sleep 10` and `sleep 20`, "sleep" gives -1, and "20" with
  // `anywhere` gives the second job.
  int found = 0;
  for (const job &j : jobs) {
    size_t at = j.text.find(text);
    if (anywhere ? at != std::string::npos : at == 0)
      found = found == 0 ? j.number : -1;
  }
  return found;
}

} // namespace

std::vector<job> &job_table() {
  return jobs;
}

job_state state_of(const job &j) {
  bool any_stopped = false;
  // One running process settles it, however many others have stopped or ended. A job without
  // processes would count as done.
  for (const job_process &p : j.processes) {
    if (p.state == job_state::running)
      return job_state::running;
    any_stopped |= p.state == job_state::stopped;
  }
  return any_stopped ? job_state::stopped : job_state::done;
}

int job_add(job j) {
  // Comes before the number is chosen, since it may remove the last job and so free its number.
  forget_oldest_ended();
  // Gaps are not filled: after jobs 1 and 3 comes 4.
  j.number = jobs.empty() ? 1 : jobs.back().number + 1;
  int number = j.number;
  jobs.push_back(std::move(j));
  // A running job added while the current one is stopped does not replace it, but may become the
  // previous one: with only job 1, stopped, a new job 2 gets the "-".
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

// `*process` is set only when a job is found.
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
  // When the current job goes, a stopped previous job moves up and another previous one is chosen;
  // when only the previous one goes, a stopped current job stays.
  if (current == number || previous == number) {
    current = current == number ? 0 : current;
    previous = previous == number ? 0 : previous;
    reset_current();
  }
}

void job_retire(int number) {
  job *j = job_numbered(number);
  if (j == nullptr)
    return;
  // An inherited job's processes are not children of this shell, so it has no statuses of its own
  // to keep for them.
  if (!j->inherited) {
    for (const job_process &p : j->processes)
      if (p.state == job_state::done)
        remembered.push_back({p.pid, status_of(p.wait_status)});
    // The limit counts processes, not jobs: a pipeline of three takes three places. The oldest go
    // first.
    if (remembered.size() > kKeptEnded)
      remembered.erase(remembered.begin(), remembered.end() - kKeptEnded);
  }
  job_remove(number);
}

void job_forget_ended() {
  // The numbers are collected first because job_retire erases from the vector being walked.
  std::vector<int> ended;
  for (const job &j : jobs)
    if (state_of(j) == job_state::done && !j.changed)
      ended.push_back(j.number);
  for (int number : ended)
    job_retire(number);
}

int job_take_remembered(pid_t pid) {
  // Searched from the newest, since the system may have given the same pid to a later process.
  for (auto r = remembered.rbegin(); r != remembered.rend(); ++r) {
    if (r->pid == pid) {
      int status = r->status;
      // A reverse iterator's base() is one element further on, hence std::next. Once taken, the
      // status is gone, and asking again gives -1.
      remembered.erase(std::next(r).base());
      return status;
    }
  }
  return -1;
}

void job_table_inherit() {
  for (job &j : jobs)
    j.inherited = true;
  remembered.clear();
}

void job_make_current(int number) {
  // Without this test, choosing the current job again would make it its own previous one.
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

int job_named(const char *builtin_name, const char *written) {
  const char *name = written[0] == '%' ? written + 1 : written;
  int number = 0;
  // Digits alone are a job number, with or without the %, so "%7" is never looked up as text,
  // while "%7z" is.
  if (name[0] != '\0' && strspn(name, "0123456789") == strlen(name)) {
    number = job_numbered(atoi(name)) != nullptr ? atoi(name) : 0;
  } else if (written[0] != '%') {
    number = 0;
  } else if (name[0] == '\0' || strcmp(name, "%") == 0 || strcmp(name, "+") == 0) {
    number = job_current();
  } else if (strcmp(name, "-") == 0) {
    number = job_previous();
  } else {
    number = name[0] == '?' ? job_by_text(name + 1, true) : job_by_text(name, false);
    // Returns at once, so that "no such job" is not reported as well.
    if (number < 0) {
      report_error("%s: %s: ambiguous job name", builtin_name, written);
      return 0;
    }
  }
  if (number == 0)
    report_error("%s: %s: no such job", builtin_name, written);
  return number;
}

void job_note(pid_t pid, int wait_status) {
  job_process *process;
  job *j = job_of_process(pid, &process);
  if (j == nullptr)
    return;
  job_state before = state_of(*j);
  note_process(process, wait_status);
  job_state after = state_of(*j);
  // Compares the job's state, not the process's: in a pipeline of two, the first to end leaves the
  // job running and is no news; the second marks it changed.
  if (after != before && after != job_state::running) {
    j->changed = true;
    if (after == job_state::stopped)
      job_make_current(j->number);
  }
}

void job_reap() {
  // Most lines start with no job: no system call for them.
  if (std::none_of(jobs.begin(), jobs.end(),
                   [](const job &j) { return !j.inherited && state_of(j) != job_state::done; }))
    return;
  int wait_status;
  // Ends at 0, when no child has anything new to report, or at -1, when there are no children
  // left. WCONTINUED lets a job continued from outside show as running again.
  for (pid_t pid; (pid = waitpid(-1, &wait_status, WNOHANG | WUNTRACED | WCONTINUED)) > 0;)
    job_note(pid, wait_status);
}

void job_reap_own() {
  for (job &j : jobs) {
    if (j.inherited)
      continue;
    // job_note changes records in place and neither adds nor removes a job, so both loops stay
    // valid.
    for (const job_process &p : j.processes) {
      int wait_status;
      if (p.state != job_state::done &&
          waitpid(p.pid, &wait_status, WNOHANG | WUNTRACED | WCONTINUED) > 0)
        job_note(p.pid, wait_status);
    }
  }
}

int status_of(int wait_status) {
  // A process killed by SIGINT, signal 2, gives 130. The last line takes the status for a stopped
  // one, so a continued one must not be passed.
  if (WIFEXITED(wait_status))
    return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status))
    return 128 + WTERMSIG(wait_status);
  return 128 + WSTOPSIG(wait_status);
}

std::string job_line(const job &j, bool pids) {
  char marker = j.number == current ? '+' : j.number == previous ? '-' : ' ';
  // Holds only the number, marker, pid and state; the command is appended as a string, so its
  // length has no limit here.
  char head[96];
  std::string state = state_text(j);
  if (pids)
    snprintf(head, sizeof head, "[%d]%c %5d %-22s  ", j.number, marker,
             static_cast<int>(j.processes.front().pid), state.c_str());
  else
    snprintf(head, sizeof head, "[%d]%c  %-22s  ", j.number, marker, state.c_str());
  std::string line = head + j.text + (state_of(j) == job_state::running ? " &" : "");
  // Starts at 1 because the first pid is on the head line. The five spaces match the width of
  // "[1]+ ", which lines up the pids.
  for (size_t i = 1; pids && i < j.processes.size(); i++) {
    snprintf(head, sizeof head, "\n     %5d", static_cast<int>(j.processes[i].pid));
    line += head;
  }
  return line;
}

std::string signal_description(int wait_status) {
  // Only for a status that WIFSIGNALED accepts, as WTERMSIG means nothing for others.
  const char *description = strsignal(WTERMSIG(wait_status));
  return std::string(description) + (WCOREDUMP(wait_status) ? " (core dumped)" : "");
}
