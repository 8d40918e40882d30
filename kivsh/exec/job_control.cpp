#include "exec/job_control.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "exec/job_table.h"
#include "exec/jobs.h"
#include "signal_exit.h"

namespace {

const int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

bool on;
int terminal = -1; // kivsh's own descriptor of the terminal, off 0-9
pid_t shell_group, original_group;
struct termios shell_modes;

// The job being started, between job_begin and job_end.
struct launch {
  bool active = false, foreground = false;
  bool tried = false;  // a process was asked to take the terminal
  bool waited = false; // job_wait_foreground has run
  pid_t group = 0;
  std::string text;
  std::vector<job_process> processes;
};
launch starting;

// Lines read so far, and the one whose exit attempt was refused for stopped jobs.
long lines_read;
long warned_at = -2;

void set_action(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// The terminal back to kivsh, with kivsh's own modes: whatever the job left them as.
void take_terminal() {
  tcsetpgrp(terminal, shell_group);
  tcsetattr(terminal, TCSADRAIN, &shell_modes);
}

// Records the waitpid status of `p`.
void note_process(job_process *p, int wait_status) {
  if (WIFCONTINUED(wait_status)) {
    p->state = job_state::running;
    return;
  }
  p->state = WIFSTOPPED(wait_status) ? job_state::stopped : job_state::done;
  p->wait_status = wait_status;
}

bool any_running(const std::vector<job_process> &processes) {
  for (const job_process &p : processes)
    if (p.state == job_state::running)
      return true;
  return false;
}

volatile sig_atomic_t hung_up;

void note_hangup(int) {
  hung_up = 1;
}

// Sends SIGHUP to the jobs that are stopped, or to all, then SIGCONT to the stopped ones.
void hang_up(bool stopped_only) {
  for (const job &j : job_table()) {
    bool stopped = state_of(j) == job_state::stopped;
    if (stopped || !stopped_only)
      kill(-j.group, SIGHUP);
    if (stopped)
      kill(-j.group, SIGCONT);
  }
}

// SIGHUP while the foreground group `group` runs: hangs it up with every job, and ends as the
// prompt does, with the terminal as it was found.
[[noreturn]] void end_by_hangup(pid_t group) {
  kill(-group, SIGHUP);
  kill(-group, SIGCONT);
  hang_up(false);
  take_terminal();
  job_control_stop();
  exit_as_killed_by(SIGHUP);
}

// Waits until no process of the group `group` runs any more; then the terminal is kivsh's again,
// with the modes a stopped job leaves kept in *j. *interrupted when any was killed by SIGINT.
// SIGHUP is caught meanwhile, unless it came ignored, to hang up the jobs.
void wait_in_foreground(pid_t group, std::vector<job_process> *processes, job *j,
                        bool *interrupted) {
  struct sigaction note = {}, saved;
  note.sa_handler = note_hangup;
  sigemptyset(&note.sa_mask);
  hung_up = 0;
  sigaction(SIGHUP, &note, &saved);
  if (saved.sa_handler == SIG_IGN)
    sigaction(SIGHUP, &saved, nullptr);
  while (any_running(*processes) && !hung_up) {
    int wait_status;
    pid_t pid = waitpid(-group, &wait_status, WUNTRACED);
    if (pid < 0 && errno == EINTR)
      continue;
    if (pid < 0) { // gone without a word: collected by someone else
      for (job_process &p : *processes)
        if (p.state == job_state::running)
          p = {p.pid, job_state::done, 127 << 8};
      break;
    }
    for (job_process &p : *processes)
      if (p.pid == pid)
        note_process(&p, wait_status);
  }
  if (hung_up)
    end_by_hangup(group);
  sigaction(SIGHUP, &saved, nullptr);
  *interrupted = false;
  for (const job_process &p : *processes)
    *interrupted |= p.state == job_state::done && WIFSIGNALED(p.wait_status) &&
                    WTERMSIG(p.wait_status) == SIGINT;
  j->processes = *processes;
  if (state_of(*j) == job_state::stopped)
    j->has_modes = tcgetattr(terminal, &j->modes) == 0;
  take_terminal();
}

// Forgets the jobs that ended and have been shown so.
void forget_ended() {
  std::vector<int> ended;
  for (const job &j : job_table())
    if (state_of(j) == job_state::done && !j.changed)
      ended.push_back(j.number);
  for (int number : ended)
    job_remove(number);
}

// Announces the jobs that stopped or ended since they were last shown, in order, and forgets the
// ended ones. A stopped job's notice starts on a line of its own, after a Ctrl-Z the terminal
// echoed, say.
void announce_changes() {
  job_control_reap();
  for (job &j : job_table()) {
    if (!j.changed)
      continue;
    j.changed = false;
    bool stopped = state_of(j) == job_state::stopped;
    fprintf(stderr, "%s%s\n", stopped ? "\n" : "", job_line(j).c_str());
  }
  forget_ended();
}

// After a foreground job: announces it stopped (with the other jobs' news), or reports the signal
// that killed it. Returns the status $? shows.
int conclude_foreground(job &j) {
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

void signal_group(const job &j, int signal) {
  kill(-j.group, signal);
}

// The job whose command begins with `text`, or holds it when `anywhere`: 0 when none, -1 when
// more than one.
int job_by_text(const char *text, bool anywhere) {
  int found = 0;
  for (const job &j : job_table()) {
    size_t at = j.text.find(text);
    if (anywhere ? at != std::string::npos : at == 0)
      found = found == 0 ? j.number : -1;
  }
  return found;
}

} // namespace

void job_control_start() {
  // Ctrl-Z at the prompt does nothing, job control or not.
  set_action(SIGTSTP, SIG_IGN);
  int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 10);
  if (fd < 0)
    return;
  // Started in the background, kivsh stops until the shell that started it gives it the terminal;
  // in a group that no shell could continue, stopping would change nothing, and kivsh gives up.
  struct sigaction entry_ttin;
  sigaction(SIGTTIN, nullptr, &entry_ttin);
  pid_t foreground;
  for (int tries = 0; (foreground = tcgetpgrp(fd)) >= 0 && foreground != getpgrp(); tries++) {
    if (tries == 100) {
      foreground = -1;
      break;
    }
    set_action(SIGTTIN, SIG_DFL);
    kill(0, SIGTTIN);
  }
  original_group = getpgrp();
  shell_group = getpid();
  if (foreground < 0 || (original_group != shell_group && setpgid(0, 0) != 0)) {
    close(fd);
    sigaction(SIGTTIN, &entry_ttin, nullptr);
    return;
  }
  set_action(SIGTTIN, SIG_IGN);
  set_action(SIGTTOU, SIG_IGN);
  tcsetpgrp(fd, shell_group);
  tcgetattr(fd, &shell_modes);
  terminal = fd;
  on = true;
}

bool job_control_on() {
  return on;
}

void job_control_stop() {
  if (!on || original_group == shell_group)
    return;
  tcsetpgrp(terminal, original_group);
  setpgid(0, original_group);
}

void job_control_forget() {
  on = false;
  starting = launch();
}

void job_begin(const char *text, bool foreground) {
  if (!on)
    return;
  starting = launch();
  starting.active = true;
  starting.foreground = foreground;
  starting.text = text;
}

void job_end() {
  if (!starting.active)
    return;
  starting.active = false;
  if (starting.foreground) {
    if (starting.tried && !starting.waited)
      take_terminal();
    return;
  }
  if (starting.processes.empty())
    return;
  job started{0, starting.group, starting.text, starting.processes};
  int number = job_add(std::move(started));
  fprintf(stderr, "[%d] %d\n", number, static_cast<int>(starting.processes.back().pid));
}

job_place job_next_place() {
  if (!starting.active)
    return {-1, false, -1};
  starting.tried |= starting.foreground;
  return {starting.group, starting.foreground, terminal};
}

void job_enter(const job_place &place) {
  setpgid(0, place.group);
  if (place.foreground && place.group == 0)
    tcsetpgrp(place.terminal, getpid());
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  for (int signal : kStopSignals)
    sigaction(signal, &default_action, nullptr);
}

void job_started(pid_t pid) {
  if (!starting.active)
    return;
  // Done in the child too; whichever comes first, the group exists before anything waits on it.
  setpgid(pid, starting.group != 0 ? starting.group : pid);
  if (starting.group == 0) {
    starting.group = pid;
    if (starting.foreground)
      tcsetpgrp(terminal, pid);
  }
  starting.processes.push_back({pid, job_state::running, 0});
}

bool job_waits_in_foreground() {
  return starting.active && starting.foreground;
}

int job_wait_foreground(bool *interrupted) {
  *interrupted = false;
  starting.waited = true;
  if (starting.processes.empty()) {
    take_terminal();
    return 0;
  }
  job waited{0, starting.group, starting.text, {}};
  wait_in_foreground(starting.group, &starting.processes, &waited, interrupted);
  if (state_of(waited) != job_state::stopped)
    return conclude_foreground(waited);
  return conclude_foreground(*job_numbered(job_add(std::move(waited))));
}

void job_control_reap() {
  int wait_status;
  for (pid_t pid; (pid = waitpid(-1, &wait_status, WNOHANG | WUNTRACED | WCONTINUED)) > 0;)
    job_note(pid, wait_status);
}

void job_note(pid_t pid, int wait_status) {
  if (!WIFSTOPPED(wait_status) && !WIFCONTINUED(wait_status))
    jobs_note_ended(pid, wait_status);
  job_process *process;
  job *j = job_of_process(pid, &process);
  if (j == nullptr)
    return;
  job_state before = state_of(*j);
  note_process(process, wait_status);
  job_state after = state_of(*j);
  if (after != before && after != job_state::running) {
    j->changed = true;
    if (after == job_state::stopped)
      job_make_current(j->number);
  }
}

void job_control_notify() {
  if (!on)
    return;
  lines_read++;
  announce_changes();
}

bool job_control_may_exit() {
  if (!on)
    return true;
  job_control_reap();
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

void job_control_hang_up() {
  if (on)
    hang_up(false);
}

int job_named(const char *builtin_name, const char *written) {
  const char *name = written[0] == '%' ? written + 1 : written;
  int number = 0;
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
    if (number < 0) {
      fprintf(stderr, "kivsh: %s: %s: ambiguous job name\n", builtin_name, written);
      return 0;
    }
  }
  if (number == 0)
    fprintf(stderr, "kivsh: %s: %s: no such job\n", builtin_name, written);
  return number;
}

void job_control_list(const int *numbers, int count, bool groups_only) {
  job_control_reap();
  for (job &j : job_table()) {
    bool named = count == 0;
    for (int i = 0; i < count; i++)
      named |= numbers[i] == j.number;
    if (!named)
      continue;
    j.changed = false;
    if (groups_only)
      printf("%d\n", static_cast<int>(j.group));
    else
      printf("%s\n", job_line(j).c_str());
  }
  fflush(stdout);
  forget_ended();
}

int job_control_foreground(int number) {
  job *j = job_numbered(number);
  printf("%s\n", j->text.c_str());
  fflush(stdout);
  job_make_current(number);
  if (j->has_modes)
    tcsetattr(terminal, TCSADRAIN, &j->modes);
  tcsetpgrp(terminal, j->group);
  signal_group(*j, SIGCONT);
  for (job_process &p : j->processes)
    if (p.state == job_state::stopped)
      p.state = job_state::running;
  std::vector<job_process> processes = j->processes;
  bool interrupted;
  wait_in_foreground(j->group, &processes, j, &interrupted);
  j->changed = false;
  bool ended = state_of(*j) == job_state::done;
  int status = conclude_foreground(*j);
  if (interrupted)
    fputc('\n', stderr);
  if (ended)
    job_remove(number);
  return status;
}

bool job_control_background(int number) {
  job *j = job_numbered(number);
  if (state_of(*j) == job_state::running) {
    fprintf(stderr, "kivsh: bg: job %d already in background\n", number);
    return false;
  }
  job_make_current(number);
  printf("[%d]+ %s &\n", number, j->text.c_str());
  fflush(stdout);
  signal_group(*j, SIGCONT);
  for (job_process &p : j->processes)
    if (p.state == job_state::stopped)
      p.state = job_state::running;
  return true;
}

bool job_control_signal(int number, int signal) {
  job *j = job_numbered(number);
  if (kill(-j->group, signal) != 0)
    return false;
  if (state_of(*j) == job_state::stopped && signal != SIGKILL && signal != SIGCONT)
    signal_group(*j, SIGCONT);
  return true;
}
