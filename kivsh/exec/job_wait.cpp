#include "exec/job_wait.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>

#include <vector>

#include "exec/job_control.h"
#include "exec/job_exit.h"
#include "shell.h"
#include "signals.h"
#include "traps.h"

namespace {

volatile sig_atomic_t interrupted_wait;

// Ctrl-C while kivsh itself ran the line's commands.
volatile sig_atomic_t keyboard_interrupt;

void note_keyboard_interrupt(int) {
  keyboard_interrupt = 1;
}

void note_interrupt(int) {
  interrupted_wait = 1;
}

// Whether Ctrl-C interrupted a wait of kivsh's own since wait_take_interrupt last said.
bool interrupt_pending;

// Whether the `wait` builtin is waiting, which a trapped signal ends.
bool waiting_for_jobs;

// waitpid for one child, again after a signal, but for EINTR once `wait` has been interrupted from
// the keyboard. `continue_stopped`: a child that stops is continued at once. A hangup meanwhile
// ends kivsh.
pid_t wait_for(pid_t pid, int *wait_status, bool continue_stopped) {
  for (;;) {
    if (job_exit_hung_up())
      end_by_hangup(-1);
    pid_t waited = waitpid(pid, wait_status, WUNTRACED);
    if (waited > 0 && WIFSTOPPED(*wait_status) && continue_stopped)
      kill(waited, SIGCONT);
    else if (waited > 0 || errno != EINTR || interrupted_wait ||
             (waiting_for_jobs && traps_pending_signal() != 0))
      return waited;
  }
}

volatile sig_atomic_t interrupt_received;

void note_interrupt_received(int) {
  interrupt_received = 1;
}

// In a script, SIGINT is caught while the shell waits, so that it learns whether it was sent one
// too; unless it is ignored, which then stays so, or trapped, whose handler notes it for the trap.
// True when it is caught: *saved is then to be put back.
bool catch_interrupts(struct sigaction *saved) {
  interrupt_received = 0;
  if (trapped(SIGINT))
    return false;
  struct sigaction note = {};
  note.sa_handler = note_interrupt_received;
  sigemptyset(&note.sa_mask);
  sigaction(SIGINT, &note, saved);
  if (saved->sa_handler != SIG_IGN)
    return true;
  sigaction(SIGINT, saved, nullptr);
  return false;
}

// Whether an interrupt (`interrupted`: a foreground command killed by SIGINT, or Ctrl-C ending a
// wait of kivsh's own) interrupts the line: not with SIGINT trapped, whose action then runs
// instead, as if the shell had been sent it too, as in dash.
bool interrupts_line(bool interrupted) {
  if (!interrupted || !trapped(SIGINT))
    return interrupted;
  trap_note(SIGINT);
  return false;
}

// Runs `wait_all` for the `wait` builtin. A trapped signal ends the wait at once, with 128 + its
// number, its action left to run next, as POSIX has it. At a terminal, where the shell ignores
// SIGINT, Ctrl-C ends the wait too, as in bash; its status is then 130.
template <typename Wait> int interruptible(Wait wait_all) {
  waiting_for_jobs = true;
  traps_interrupt_calls(true);
  if (!shell.interactive) {
    int status = wait_all();
    traps_interrupt_calls(false);
    waiting_for_jobs = false;
    return status;
  }
  struct sigaction note = {}, saved;
  note.sa_handler = note_interrupt; // no SA_RESTART: waitpid returns
  sigemptyset(&note.sa_mask);
  interrupted_wait = 0;
  sigaction(SIGINT, &note, &saved);
  int status = wait_all();
  sigaction(SIGINT, &saved, nullptr);
  traps_interrupt_calls(false);
  waiting_for_jobs = false;
  if (interrupted_wait) {
    status = 128 + SIGINT;
    interrupt_pending = interrupts_line(true);
  }
  interrupted_wait = 0;
  return status;
}

volatile sig_atomic_t watched_interrupt;
struct sigaction unwatched;

void note_watched_interrupt(int) {
  watched_interrupt = 1;
}

bool any_running(const job &j) {
  for (const job_process &p : j.processes)
    if (p.state == job_state::running)
      return true;
  return false;
}

// A process of `j` that the `wait` builtin still waits for: a running one, or, without job
// control, where nothing could continue it but another process, a stopped one too. Only `pid`
// unless it is 0.
job_process *awaited_process(job &j, pid_t pid) {
  for (job_process &p : j.processes)
    if ((pid == 0 || p.pid == pid) &&
        (p.state == job_state::running || (p.state == job_state::stopped && !j.grouped)))
      return &p;
  return nullptr;
}

// Waits for the job numbered `number`, or its process `pid`, as `wait` does: 0 once it is done,
// else the status of a wait cut short: 128 + the trapped signal that came, or 128 + SIGINT for
// Ctrl-C.
int await(int number, pid_t pid) {
  for (;;) {
    if (int signal = traps_pending_signal())
      return 128 + signal;
    job_process *p = awaited_process(*job_numbered(number), pid);
    if (p == nullptr)
      return 0;
    int wait_status;
    pid_t waited = p->pid;
    if (wait_for(waited, &wait_status, false) > 0)
      job_note(waited, wait_status);
    else if (errno == EINTR && !interrupted_wait)
      continue; // the trapped signal, returned above
    else if (errno == EINTR)
      return 128 + SIGINT;
    else // gone without a word: collected by someone else
      job_note(waited, 127 << 8);
  }
}

// The status `wait` gives for `j`, or its process `pid`: the last process's (or that one's) once
// ended, else 128 + the signal that stopped it.
int awaited_status(const job &j, pid_t pid) {
  for (const job_process &p : j.processes)
    if (p.pid == pid && p.state == job_state::done)
      return status_of(p.wait_status);
  if (state_of(j) == job_state::done)
    return status_of(j.processes.back().wait_status);
  int status = 0;
  for (const job_process &p : j.processes)
    if (p.state == job_state::stopped)
      status = status_of(p.wait_status);
  return status;
}

} // namespace

int wait_processes(const pid_t *pids, size_t count, bool *interrupted) {
  bool at_terminal = shell.interactive;
  struct sigaction saved;
  bool catching = !at_terminal && catch_interrupts(&saved);
  int status = 0;
  bool killed = false;
  for (size_t i = 0; i < count; i++) {
    int wait_status;
    if (wait_for(pids[i], &wait_status, true) < 0) {
      status = 127;
      continue;
    }
    status = status_of(wait_status);
    killed |= WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGINT;
  }
  if (catching)
    sigaction(SIGINT, &saved, nullptr);
  // A command that killed itself with SIGINT interrupts nothing, as in sh: unless kivsh was sent
  // SIGINT too, or sits at a terminal, whose Ctrl-C only its commands get.
  *interrupted = interrupts_line(killed && (at_terminal || interrupt_received));
  return status;
}

void interrupt_watch_begin() {
  watched_interrupt = 0;
  if (!shell.interactive || ignored_at_entry(SIGINT))
    return;
  struct sigaction note = {};
  note.sa_handler = note_watched_interrupt;
  note.sa_flags = SA_RESTART; // the substitution's output is read and its child waited for
  sigemptyset(&note.sa_mask);
  sigaction(SIGINT, &note, &unwatched);
}

int wait_substitution(pid_t pid, bool *interrupted) {
  int wait_status;
  pid_t waited = wait_for(pid, &wait_status, true);
  if (shell.interactive && !ignored_at_entry(SIGINT))
    sigaction(SIGINT, &unwatched, nullptr);
  *interrupted = watched_interrupt || (shell.interactive && waited > 0 &&
                                       WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGINT);
  interrupt_pending |= *interrupted;
  return waited < 0 ? 127 : status_of(wait_status);
}

void wait_note_interrupt() {
  interrupt_pending = true;
}

bool wait_take_interrupt() {
  bool pending = interrupt_pending || keyboard_interrupt;
  interrupt_pending = false;
  keyboard_interrupt = 0;
  return pending;
}

void wait_catch_keyboard_interrupts() {
  if (ignored_at_entry(SIGINT))
    return;
  struct sigaction note = {};
  note.sa_handler = note_keyboard_interrupt;
  note.sa_flags = SA_RESTART;
  sigemptyset(&note.sa_mask);
  sigaction(SIGINT, &note, nullptr);
}

void wait_group(job *j, bool *interrupted) {
  while (any_running(*j)) {
    if (job_exit_hung_up())
      end_by_hangup(j->group);
    int wait_status;
    pid_t pid = waitpid(-j->group, &wait_status, WUNTRACED);
    if (pid < 0 && errno == EINTR)
      continue;
    if (pid < 0) { // gone without a word: collected by someone else
      for (job_process &p : j->processes)
        if (p.state == job_state::running)
          p = {p.pid, job_state::done, 127 << 8};
      break;
    }
    for (job_process &p : j->processes)
      if (p.pid == pid)
        p = {pid, WIFSTOPPED(wait_status) ? job_state::stopped : job_state::done, wait_status};
  }
  bool killed = false, killed_by_interrupt = false;
  for (const job_process &p : j->processes) {
    bool signaled = p.state == job_state::done && WIFSIGNALED(p.wait_status);
    killed |= signaled;
    killed_by_interrupt |= signaled && WTERMSIG(p.wait_status) == SIGINT;
  }
  *interrupted = interrupts_line(killed_by_interrupt);
  bool stopped = state_of(*j) == job_state::stopped;
  if (stopped)
    j->has_modes = terminal_modes(&j->modes);
  // As in bash: the modes a job leaves when it ends of itself are kept (stty at the prompt), the
  // shell's own put back after one that stopped or was killed.
  terminal_take(stopped || killed);
}

int wait_job(int number, pid_t pid) {
  return interruptible([number, pid] {
    if (int cut_short = await(number, pid))
      return cut_short;
    job_reap(); // the job's other processes may have ended too
    job &j = *job_numbered(number);
    int status = awaited_status(j, pid);
    if (state_of(j) == job_state::done)
      job_remove(number);
    return status;
  });
}

int wait_all_jobs() {
  return interruptible([] {
    std::vector<int> numbers;
    for (const job &j : job_table())
      if (!j.inherited)
        numbers.push_back(j.number);
    for (int number : numbers) {
      if (int cut_short = await(number, 0))
        return cut_short;
      if (state_of(*job_numbered(number)) == job_state::done)
        job_remove(number);
    }
    return 0;
  });
}
