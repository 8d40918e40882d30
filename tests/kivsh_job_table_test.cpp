#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "exec/job_table.h"

namespace {

int exited(int status) {
  return status << 8;
}

int stopped_by(int signal) {
  return signal << 8 | 0x7f;
}

job one_process_job(const std::string &text, job_state state, int wait_status) {
  job j;
  j.number = 0;
  j.group = 100;
  j.text = text;
  j.processes = {{100, state, wait_status}};
  return j;
}

// The markers of all jobs, in order: "+- " for [1]+ [2]- [3].
std::string markers() {
  std::string all;
  for (const job &j : job_table())
    all += j.number == job_current() ? '+' : j.number == job_previous() ? '-' : ' ';
  return all;
}

void set_state(int number, job_state state, int wait_status) {
  job_numbered(number)->processes.back() = {100, state, wait_status};
}

// The current and previous jobs as bash picks them, in the sequences bash was watched through:
// a stopped job becomes current, a new background job only when the current one is not stopped,
// and the previous is stopped when it can be.
TEST(KivshJobTable, CurrentAndPreviousJobsAreTheOnesBashPicks) {
  enum op { add_running, add_stopped, stop, resume, end, forget, make_current };
  const struct {
    op what;
    int number; // for all but the adds
    const char *markers;
  } kSteps[] = {
      {add_stopped, 0, "+"},    // sleep 30, Ctrl-Z
      {resume, 1, "+"},         // bg
      {add_running, 0, "-+"},   // sleep 1 &
      {end, 2, "-+"},           // [2]+  Done
      {forget, 2, "+"},         //
      {add_running, 0, "-+"},   // sleep 100 &
      {add_running, 0, " -+"},  // cat &
      {stop, 3, " -+"},         // ... which reads the terminal
      {make_current, 1, "+ -"}, // fg %1, Ctrl-Z
      {stop, 1, "+ -"},         //
      {add_running, 0, "+ - "}, // a new job does not displace a stopped current one
      {forget, 1, " +-"},       // the previous, stopped, becomes current
      {forget, 3, "-+"},        // no job stopped: the newest running one
  };
  for (const auto &step : kSteps) {
    switch (step.what) {
    case add_running:
    case add_stopped: {
      bool is_stopped = step.what == add_stopped;
      job_add(one_process_job("job", is_stopped ? job_state::stopped : job_state::running,
                              is_stopped ? stopped_by(SIGTSTP) : 0));
      break;
    }
    case stop:
      set_state(step.number, job_state::stopped, stopped_by(SIGTTIN));
      job_make_current(step.number);
      break;
    case resume:
      set_state(step.number, job_state::running, 0);
      job_make_current(step.number);
      break;
    case end:
      set_state(step.number, job_state::done, exited(0));
      break;
    case forget:
      job_remove(step.number);
      break;
    case make_current:
      job_make_current(step.number);
      break;
    }
    EXPECT_EQ(markers(), step.markers) << "after step " << (&step - kSteps);
  }
  while (!job_table().empty())
    job_remove(job_table().front().number);
}

// bash's columns: the state padded to 22, a running job's command followed by " &".
TEST(KivshJobTable, LinesShowTheStateInBashsColumns) {
  const struct {
    job_state state;
    int wait_status;
    const char *line;
  } kLines[] = {
      {job_state::stopped, stopped_by(SIGTSTP), "[1]+  Stopped                 sleep 30"},
      {job_state::stopped, stopped_by(SIGSTOP), "[1]+  Stopped                 sleep 30"},
      {job_state::running, 0, "[1]+  Running                 sleep 30 &"},
      {job_state::done, exited(0), "[1]+  Done                    sleep 30"},
      {job_state::done, exited(3), "[1]+  Exit 3                  sleep 30"},
      {job_state::done, SIGTERM, "[1]+  Terminated              sleep 30"},
      {job_state::done, SIGKILL, "[1]+  Killed                  sleep 30"},
      {job_state::done, SIGSEGV | 0x80, "[1]+  Segmentation fault (core dumped)  sleep 30"},
  };
  for (const auto &l : kLines) {
    int number = job_add(one_process_job("sleep 30", l.state, l.wait_status));
    EXPECT_EQ(job_line(*job_numbered(number)), l.line);
    job_remove(number);
  }
}

} // namespace
