/*
 * Keeps the shell's options in a table indexed by shell_option, so a lookup by letter or name
 * yields a value option_set accepts, or OPTION_COUNT, which it must not be given. Each option_set
 * call rebuilds shell.option_letters from the whole state array, and the listing reads that same
 * array.
 */
#include "options.h"

#include <string.h>

#include <iterator>

#include "shell.h"

namespace {

struct option_entry {
  char letter; // 0: set only by name
  const char *name;
};

// Rows must stand in the enum's order, since a row's index is cast to shell_option; the assertion
// below checks their number, not their order.
constexpr option_entry kOptions[] = {
    {'e', "errexit"},    {'f', "noglob"}, {0, "ignoreeof"}, {'i', "interactive"},
    {'m', "monitor"},    {'n', "noexec"}, {'s', "stdin"},   {'x', "xtrace"},
    {'v', "verbose"},    {0, "vi"},       {0, "emacs"},     {'C', "noclobber"},
    {'a', "allexport"},  {'b', "notify"}, {'u', "nounset"}, {'h', "hashall"},
    {'H', "histexpand"}, {0, "nolog"},
};
static_assert(std::size(kOptions) == OPTION_COUNT, "an entry for each option");

} // namespace

void option_set(shell_option o, bool on) {
  shell_options[o] = on;
  // $- in reverse table order, as dash shows it.
  shell.option_letters.clear();
  // Testing before decrementing keeps the unsigned index from wrapping; with errexit and xtrace
  // on, the result is "xe".
  for (size_t i = OPTION_COUNT; i-- > 0;)
    if (shell_options[i] && kOptions[i].letter != 0)
      shell.option_letters.push_back(kOptions[i].letter);
}

shell_option option_by_letter(char letter) {
  // Without the zero test, a NUL letter would match ignoreeof, the first row without one.
  for (size_t i = 0; i < OPTION_COUNT; i++)
    if (letter != 0 && kOptions[i].letter == letter)
      return static_cast<shell_option>(i);
  return OPTION_COUNT;
}

shell_option option_by_name(const char *name) {
  for (size_t i = 0; i < OPTION_COUNT; i++)
    if (strcmp(kOptions[i].name, name) == 0)
      return static_cast<shell_option>(i);
  return OPTION_COUNT;
}

std::string option_listing(bool as_commands) {
  std::string out = as_commands ? "" : "Current option settings\n";
  for (size_t i = 0; i < OPTION_COUNT; i++) {
    std::string name = kOptions[i].name;
    if (as_commands)
      out += std::string("set ") + (shell_options[i] ? "-o " : "+o ") + name + "\n";
    else
      out += name + std::string(name.size() < 16 ? 16 - name.size() : 1, ' ') +
             (shell_options[i] ? "on" : "off") + "\n";
  }
  return out;
}
