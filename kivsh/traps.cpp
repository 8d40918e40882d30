// Each trapped signal has a handler that only notes it came; the actions run from the main flow
// of the shell, between commands, where running commands is safe.
#include "traps.h"

#include <signal.h>
#include <string.h>

#include "builtins/run_text.h"
#include "shell.h"
#include "signal_names.h"

namespace {

struct trap_state {
  bool set;               // an action or an ignore is in place
  struct sigaction prior; // the disposition before the first trap, given back by a reset
};

// Plain data, left as the loader zeroed it: a shell that sets no trap never writes these pages.
trap_state traps[NSIG];
std::string actions[NSIG]; // each trap's action; empty: ignored
volatile sig_atomic_t came[NSIG];
volatile sig_atomic_t any_came;
bool exiting;
int held; // see traps_hold
// In a subshell, the listing of the traps of the shell it came from, which `trap` shows until a
// trap is changed here, so that `saved=$(trap)` saves the shell's own traps.
std::string inherited_listing;
bool listing_inherited;

// Whether `condition` has a trap with an action to run, rather than none or an ignore.
bool has_action(int condition) {
  return traps[condition].set && !actions[condition].empty();
}

void note_signal(int signal) {
  came[signal] = 1;
  any_came = 1;
}

} // namespace

void trap_set(int condition, const std::string &action, bool reset) {
  if (condition == SIGKILL || condition == SIGSTOP) // as in dash: accepted, and nothing changes
    return;
  listing_inherited = false;
  trap_state &t = traps[condition];
  if (condition != 0) {
    struct sigaction wanted = {};
    sigemptyset(&wanted.sa_mask);
    wanted.sa_flags = SA_RESTART;
    wanted.sa_handler = action.empty() ? SIG_IGN : note_signal;
    if (reset)
      wanted = t.prior;
    struct sigaction old;
    sigaction(condition, &wanted, &old);
    if (!t.set && !reset)
      t.prior = old;
  }
  t.set = !reset;
  actions[condition] = reset ? "" : action;
}

std::string trap_listing() {
  if (listing_inherited)
    return inherited_listing;
  std::string out;
  for (int condition = 0; condition < NSIG; condition++) {
    if (!traps[condition].set)
      continue;
    std::string quoted = "'";
    for (char c : actions[condition])
      quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    const char *name = condition == 0 ? "EXIT" : signal_name(condition);
    out += "trap -- " + quoted + "' " + (name != nullptr ? name : std::to_string(condition)) + "\n";
  }
  return out;
}

bool traps_pending() {
  return any_came != 0 && held == 0;
}

void traps_hold() {
  held++;
}

void traps_release() {
  held--;
}

int traps_pending_signal() {
  if (!any_came || held != 0)
    return 0;
  for (int signal = 1; signal < NSIG; signal++)
    if (came[signal] && has_action(signal))
      return signal;
  return 0;
}

void traps_interrupt_calls(bool on) {
  for (int signal = 1; signal < NSIG; signal++) {
    if (!has_action(signal))
      continue;
    struct sigaction noting = {};
    sigemptyset(&noting.sa_mask);
    noting.sa_flags = on ? 0 : SA_RESTART;
    noting.sa_handler = note_signal;
    sigaction(signal, &noting, nullptr);
  }
}

bool trapped(int signal) {
  return traps[signal].set;
}

bool trap_ignores(int signal) {
  return traps[signal].set && actions[signal].empty();
}

void trap_note(int signal) {
  note_signal(signal);
}

void traps_run_pending() {
  if (!any_came)
    return;
  any_came = 0;
  for (int signal = 1; signal < NSIG; signal++) {
    if (!came[signal])
      continue;
    came[signal] = 0;
    if (!has_action(signal))
      continue;
    int status = shell.last_status;
    std::string action = actions[signal]; // the action may change its own trap
    run_text(action.data(), action.size());
    if (!shell.exit_requested)
      shell.last_status = status;
  }
}

int traps_run_exit(int status) {
  if (exiting || !has_action(0))
    return status;
  exiting = true;
  std::string action = actions[0];
  shell.last_status = status;
  shell.exit_requested = false;
  bool exited = false;
  run_text(action.data(), action.size());
  exited = shell.exit_requested;
  return exited ? shell.last_status : status;
}

void traps_reset_in_subshell() {
  if (exiting)
    exiting = false; // the subshell's own EXIT trap runs as it ends, even inside the shell's
  bool any_set = false;
  for (const trap_state &t : traps)
    any_set |= t.set;
  if (!any_set)
    return; // nothing to list or reset: the child leaves these pages shared with the shell
  inherited_listing = trap_listing();
  listing_inherited = true;
  for (int condition = 0; condition < NSIG; condition++) {
    trap_state &t = traps[condition];
    if (!has_action(condition))
      continue;
    if (condition != 0)
      sigaction(condition, &t.prior, nullptr);
    t.set = false;
    actions[condition].clear();
  }
}
