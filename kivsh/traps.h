// Traps: the commands the shell runs when a signal comes or as it exits.
#pragma once

#include <string>

// What `trap` does with a condition (0 for EXIT, else a signal number): runs `action` when it
// comes; ignores it (an empty action); or, with `reset`, gives it back its default. SIGKILL and
// SIGSTOP cannot be trapped: nothing changes for them.
void trap_set(int condition, const std::string &action, bool reset);

// The traps set, as commands that would set them again: `trap -- 'ACTION' NAME` lines; in a
// subshell where no trap has changed yet, those of the shell it came from.
std::string trap_listing();

// Runs the actions of the signals that came since the last call, with $? kept across them.
// Called between commands.
void traps_run_pending();

// Whether a trapped signal came whose action has not run yet, and may run now.
bool traps_pending();

// Between these (nested pairs count), no action runs: traps_pending says no, and the signals that
// come wait for the next check after traps_release. A command substitution run in the shell itself
// runs no trap, as a child of the shell would not.
void traps_hold();
void traps_release();

// The lowest trapped signal that came and whose action has not run yet but may run now; 0 when
// none.
int traps_pending_signal();

// While on, a signal whose action is set breaks off a blocking system call (EINTR) instead of
// letting it go on: for `wait`, which returns as soon as one comes.
void traps_interrupt_calls(bool on);

// Whether `trap` has set an action or an ignore for `signal`.
bool trapped(int signal);

// Whether `trap` has set `signal` to be ignored (an empty action), which the programs started
// inherit.
bool trap_ignores(int signal);

// Has the action of `signal` run with the next pending ones, as if the shell had been sent it.
void trap_note(int signal);

// Runs the EXIT trap, once, as the shell ends with `status`; the status the shell then ends with
// (the trap's own `exit` may change it).
int traps_run_exit(int status);

// In a subshell: the traps that run actions are reset to their defaults; ignored signals stay
// ignored. The listing stays the shell's until a trap is changed.
void traps_reset_in_subshell();
