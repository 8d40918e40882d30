#include "exec/jobs.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <vector>

#include "exec/job_control.h"
#include "shell.h"

namespace {

struct background_child {
  pid_t pid;
  int status; // valid once done
  bool done;
};

std::vector<background_child> background;
size_t running; // how many of `background` are not done

// Ended children kept for a `wait` that may never come; the oldest are forgotten past this.
constexpr size_t kKeptEnded = 1024;

bool ignored_in_commands;

int ignore_depth;
struct sigaction saved_int, saved_quit;

volatile sig_atomic_t interrupted_wait;

void note_interrupt(int) {
  interrupted_wait = 1;
}

// waitpid for one child, again after a signal, but for EINTR once `wait` has been interrupted from
// the keyboard. Without job control it continues the child whenever it stops; with job control, a
// child that stops ends the wait, and the job table hears of what was waited for.
pid_t wait_for(pid_t pid, int *wait_status) {
  for (;;) {
    pid_t waited = waitpid(pid, wait_status, WUNTRACED);
    if (waited > 0 && job_control_on())
      job_note(waited, *wait_status);
    if (waited > 0 && WIFSTOPPED(*wait_status) && !job_control_on())
      kill(waited, SIGCONT);
    else if (waited > 0 || errno != EINTR || interrupted_wait)
      return waited;
  }
}

volatile sig_atomic_t interrupt_received;

void note_interrupt_received(int) {
  interrupt_received = 1;
}

// In a script, SIGINT is caught while the shell waits, so that it learns whether it was sent one
// too; unless it is ignored, which then stays so. True when it is caught: *saved is then to be put
// back.
bool catch_interrupts(struct sigaction *saved) {
  interrupt_received = 0;
  struct sigaction note = {};
  note.sa_handler = note_interrupt_received;
  sigemptyset(&note.sa_mask);
  sigaction(SIGINT, &note, saved);
  if (saved->sa_handler != SIG_IGN)
    return true;
  sigaction(SIGINT, saved, nullptr);
  return false;
}

// Runs `wait_all` for the `wait` builtin. At a terminal, where the shell ignores SIGINT, Ctrl-C
// ends the wait, as in bash; its status is then 130.
template <typename Wait> int interruptible(Wait wait_all) {
  if (!shell.interactive)
    return wait_all();
  struct sigaction note = {}, saved;
  note.sa_handler = note_interrupt; // no SA_RESTART: waitpid returns
  sigemptyset(&note.sa_mask);
  interrupted_wait = 0;
  sigaction(SIGINT, &note, &saved);
  int status = wait_all();
  sigaction(SIGINT, &saved, nullptr);
  if (interrupted_wait)
    status = 128 + SIGINT;
  interrupted_wait = 0;
  return status;
}

void mark_done(pid_t pid, int wait_status) {
  for (background_child &child : background) {
    if (child.pid == pid && !child.done) {
      child.done = true;
      child.status = status_of(wait_status);
      running--;
      return;
    }
  }
}

void forget_oldest_ended() {
  size_t ended = background.size() - running;
  for (auto it = background.begin(); ended > kKeptEnded && it != background.end();) {
    if (it->done) {
      it = background.erase(it);
      ended--;
    } else {
      ++it;
    }
  }
}

} // namespace

int status_of(int wait_status) {
  if (WIFEXITED(wait_status))
    return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status))
    return 128 + WTERMSIG(wait_status);
  return 128 + WSTOPSIG(wait_status);
}

int jobs_wait_foreground(const pid_t *pids, size_t count, bool *interrupted) {
  if (job_waits_in_foreground())
    return job_wait_foreground(interrupted);
  bool at_terminal = shell.interactive;
  struct sigaction saved;
  bool catching = !at_terminal && catch_interrupts(&saved);
  int status = 0;
  bool killed = false;
  for (size_t i = 0; i < count; i++) {
    int wait_status;
    if (wait_for(pids[i], &wait_status) < 0) {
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
  *interrupted = killed && (at_terminal || interrupt_received);
  return status;
}

int jobs_wait_one(pid_t pid) {
  int wait_status;
  return wait_for(pid, &wait_status) < 0 ? 127 : status_of(wait_status);
}

void jobs_add_background(pid_t pid) {
  background.push_back({pid, 0, false});
  running++;
  forget_oldest_ended();
}

void jobs_reap() {
  if (job_control_on()) {
    job_control_reap();
    return;
  }
  while (running > 0) {
    int wait_status;
    pid_t pid = waitpid(-1, &wait_status, WNOHANG);
    if (pid <= 0)
      return;
    mark_done(pid, wait_status);
  }
}

int jobs_wait_background(pid_t pid) {
  auto child = std::find_if(background.begin(), background.end(),
                            [pid](const background_child &c) { return c.pid == pid; });
  if (child == background.end())
    return -1;
  return interruptible([&] {
    if (!child->done) {
      int wait_status;
      if (wait_for(pid, &wait_status) < 0)
        return 128 + SIGINT;
      mark_done(pid, wait_status);
    }
    int status = child->status;
    background.erase(child);
    return status;
  });
}

int jobs_wait_all() {
  return interruptible([] {
    for (background_child &child : background) {
      int wait_status;
      if (!child.done) {
        if (wait_for(child.pid, &wait_status) < 0)
          return 128 + SIGINT;
        mark_done(child.pid, wait_status);
      }
    }
    background.clear();
    running = 0;
    return 0;
  });
}

void jobs_note_ended(pid_t pid, int wait_status) {
  mark_done(pid, wait_status);
}

void jobs_forget() {
  background.clear();
  running = 0;
}

void jobs_keyboard_ignore() {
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
