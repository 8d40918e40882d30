/*
 * Sets the starting dispositions and keeps a table of what was ignored before.
 */
#include "signals.h"

#include <signal.h>

#include <initializer_list>

namespace {

bool ignored[NSIG];

} // namespace

void reset_inherited_signals() {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(SIGCHLD, &default_action, nullptr);
  for (int signal : {SIGINT, SIGQUIT, SIGXFSZ}) {
    struct sigaction entry;
    // A null action only queries. This must come before SIGXFSZ is ignored below, or that would be
    // noted as inherited.
    ignored[signal] = sigaction(signal, nullptr, &entry) == 0 && entry.sa_handler == SIG_IGN;
  }
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

bool ignored_at_entry(int signal) {
  return ignored[signal];
}
