// The shell's options: set on the command line and by `set`, listed by `set -o`, shown in $-.
#pragma once

#include <string>

// Each option, in the order `set -o` lists them.
enum shell_option : unsigned char {
  OPTION_ERREXIT,
  OPTION_NOGLOB,
  OPTION_IGNOREEOF,
  OPTION_INTERACTIVE,
  OPTION_MONITOR,
  OPTION_NOEXEC,
  OPTION_STDIN,
  OPTION_XTRACE,
  OPTION_VERBOSE,
  OPTION_VI,
  OPTION_EMACS,
  OPTION_NOCLOBBER,
  OPTION_ALLEXPORT,
  OPTION_NOTIFY,
  OPTION_NOUNSET,
  OPTION_HASHALL,
  OPTION_HISTEXPAND,
  OPTION_NOLOG,
  OPTION_COUNT,
};

// Whether each option is on.
inline bool shell_options[OPTION_COUNT];

inline bool option_on(shell_option o) {
  return shell_options[o];
}

// Turns option `o` on or off and brings $- up to date.
void option_set(shell_option o, bool on);

// The option named by the single letter `letter`, or OPTION_COUNT when none is.
shell_option option_by_letter(char letter);

// The option called `name` (as set -o names it), or OPTION_COUNT when none is.
shell_option option_by_name(const char *name);

// `set -o`'s listing: each option with on or off; with `as_commands`, `set +o`'s: the commands
// that would set them all as they are.
std::string option_listing(bool as_commands);

// The conditions being run (of if, while and until, and the operands of && and || but the last):
// while any is, a failing command does not end the shell under errexit.
inline int errexit_ignored;

// Whether the last status came from a command run while errexit was ignored, which then does not
// end the shell as the status of the compound command around it either.
inline bool errexit_status_exempt;

// Whether a command that failed now ends the shell: errexit is on and no condition is running.
inline bool errexit_applies() {
  return shell_options[OPTION_ERREXIT] && errexit_ignored == 0;
}
