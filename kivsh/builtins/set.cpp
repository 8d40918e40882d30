// set and shift: the shell's options and its positional parameters.
#include <string.h>

#include <string>
#include <vector>

#include "builtins/common.h"
#include "builtins/entries.h"
#include "error.h"
#include "exec/job_control.h"
#include "options.h"
#include "vars.h"

namespace {

// Every variable that is set, as NAME='value' lines in name order, as dash lists them.
int list_variables() {
  std::string listing;
  for (const variable_view &v : var_all())
    if (v.value != nullptr)
      listing += *v.name + "=" + sh_quoted(*v.value) + "\n";
  return builtin_print("set", listing) ? 0 : 1;
}

// Option `o` on or off, monitor with the job control it stands for.
void set_option(shell_option o, bool on) {
  if (o == OPTION_MONITOR)
    job_control_set(on);
  option_set(o, on);
}

// The option letters of one word after its - or +; false after reporting one kivsh cannot set
// there. `o` asks for names, taken from *next.
bool apply_letters(const char *letters, bool on, char ***next, bool *listed) {
  for (const char *c = letters; *c != '\0'; c++) {
    if (*c == 'o') {
      if (**next == nullptr) {
        *listed = true;
        if (!builtin_print("set", option_listing(!on)))
          return false;
        continue;
      }
      shell_option o = option_by_name(**next);
      if (o == OPTION_COUNT || o == OPTION_INTERACTIVE || o == OPTION_STDIN) {
        report_error("set: %s: invalid option name", **next);
        return false;
      }
      ++*next;
      set_option(o, on);
      continue;
    }
    shell_option o = option_by_letter(*c);
    if (o == OPTION_COUNT || o == OPTION_INTERACTIVE || o == OPTION_STDIN) {
      report_error("set: %c%c: invalid option", on ? '-' : '+', *c);
      return false;
    }
    set_option(o, on);
  }
  return true;
}

} // namespace

int set_builtin(char **argv) {
  char **arg = argv + 1;
  if (*arg == nullptr)
    return list_variables();
  bool positional = false, listed = false;
  while (*arg != nullptr && ((*arg)[0] == '-' || (*arg)[0] == '+')) {
    const char *word = *arg++;
    if (strcmp(word, "--") == 0) {
      positional = true;
      break;
    }
    if (strcmp(word, "-") == 0) { // as POSIX leaves it and dash has it: -x and -v off
      option_set(OPTION_XTRACE, false);
      option_set(OPTION_VERBOSE, false);
      positional = true;
      break;
    }
    if (!apply_letters(word + 1, word[0] == '-', &arg, &listed))
      return special_builtin_failed(2);
  }
  if (positional || *arg != nullptr) {
    parameters.positional.clear();
    for (; *arg != nullptr; arg++)
      parameters.positional.emplace_back(*arg);
  }
  return 0;
}

int shift_builtin(char **argv) {
  long n = 1;
  if (argv[1] != nullptr && !parse_count(argv[1], 1L << 30, &n)) {
    report_error("shift: %s: numeric argument required", argv[1]);
    return special_builtin_failed(2);
  }
  if (argv[1] != nullptr && argv[2] != nullptr) {
    report_error("shift: too many arguments");
    return special_builtin_failed(2);
  }
  std::vector<std::string> &p = parameters.positional;
  if (static_cast<size_t>(n) > p.size()) {
    report_error("shift: can't shift that many");
    return special_builtin_failed(2);
  }
  p.erase(p.begin(), p.begin() + n);
  return 0;
}
