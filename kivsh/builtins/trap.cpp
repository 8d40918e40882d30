// trap: setting, resetting and listing the shell's traps.
#include <string.h>

#include <string>

#include "builtins/common.h"
#include "builtins/entries.h"
#include "error.h"
#include "signal_names.h"
#include "traps.h"

namespace {

// The condition `name` names: 0 for EXIT (or 0), else a signal; -1 when none.
int condition_named(const char *name) {
  if (strcmp(name, "EXIT") == 0 || strcmp(name, "0") == 0)
    return 0;
  return signal_named(name);
}

} // namespace

int trap_builtin(char **argv) {
  char **arg = argv + 1;
  if (*arg != nullptr && strcmp(*arg, "--") == 0)
    arg++;
  else if (*arg != nullptr && strcmp(*arg, "-p") == 0 && arg[1] == nullptr)
    arg++;
  if (*arg == nullptr)
    return builtin_print("trap", trap_listing()) ? 0 : 1;
  // A first operand that is a condition resets them all (POSIX: when it is a number; bash and
  // dash also when it is the only operand).
  bool reset =
      strcmp(*arg, "-") == 0 || (condition_named(*arg) >= 0 &&
                                 (arg[1] == nullptr || strspn(*arg, "0123456789") == strlen(*arg)));
  std::string action;
  if (strcmp(*arg, "-") == 0 || !reset)
    action = *arg++;
  int status = 0;
  for (; *arg != nullptr; arg++) {
    int condition = condition_named(*arg);
    if (condition < 0) {
      report_error("trap: %s: bad trap", *arg);
      status = 1;
    } else {
      trap_set(condition, action, reset);
    }
  }
  return status;
}
