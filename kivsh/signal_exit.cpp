/*
 * Unlinks the one noted temporary file, then lets the signal's own default action end the process.
 */
#include "signal_exit.h"

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

namespace {

const char *doomed_file;

} // namespace

void remove_at_signal_exit(const char *path) {
  doomed_file = path;
}

void exit_as_killed_by(int signal) {
  if (doomed_file != nullptr)
    unlink(doomed_file);
  fflush(stdout);
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal, &default_action, nullptr);
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, signal);
  // Were the signal blocked, raise would leave it pending and _exit would run instead.
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
  raise(signal);
  _exit(128 + signal);
}
