/*
 * Turns break, continue and return into requests in the global `shell`: `unwind` holds the kind,
 * `unwind_loops` or `returned` the detail, and the builtin itself then returns normally. local
 * instead acts at once on the variables.
 */
#include "flow_builtins.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "builtins/common.h"
#include "error.h"
#include "exec/functions.h"
#include "shell.h"
#include "vars.h"

namespace {

// The number `text`, which must be a decimal at least `least`, into *n. False after reporting.
bool read_count(const char *name, const char *text, long least, long *n) {
  char *end;
  // strtol sets errno on overflow but never clears it, so a stale error would reject a good
  // number.
  errno = 0;
  *n = strtol(text, &end, 10);
  if (errno == 0 && end != text && *end == '\0' && *n >= least)
    return true;
  report_error("%s: Illegal number: %s", name, text);
  return false;
}

// break and continue: the loops to leave or go on with.
int unwind_loops(char **argv, unwinding how) {
  long n = 1;
  if (argv[1] != nullptr && !read_count(argv[0], argv[1], 1, &n))
    return special_builtin_failed(2);
  // Comes after N is read, so a bad N fails even outside a loop.
  if (shell.loop_depth == 0)
    return 0;
  shell.unwind = how;
  // Capped at the loops there are: `break 5` inside two loops records 2.
  shell.unwind_loops = static_cast<int>(n < shell.loop_depth ? n : shell.loop_depth);
  return 0;
}

} // namespace

int break_builtin(char **argv) {
  return unwind_loops(argv, unwinding::breaking);
}

int continue_builtin(char **argv) {
  return unwind_loops(argv, unwinding::continuing);
}

int return_builtin(char **argv) {
  long n = shell.last_status;
  if (argv[1] != nullptr && !read_count(argv[0], argv[1], 0, &n))
    return special_builtin_failed(2);
  shell.unwind = unwinding::returning;
  // Keeps the low eight bits: 256 becomes 0, 300 becomes 44.
  shell.returned = static_cast<int>(static_cast<unsigned long>(n) & 0xff);
  return shell.returned;
}

int local_builtin(char **argv) {
  if (shell.function_depth == 0) {
    report_error("local: not in a function");
    return special_builtin_failed(2);
  }
  int status = 0;
  for (char **arg = argv + 1; *arg != nullptr; arg++) {
    const char *equals = strchr(*arg, '=');
    size_t length = equals != nullptr ? equals - *arg : strlen(*arg);
    if (!is_name(*arg, length)) {
      report_error("local: `%s': not a valid identifier", *arg);
      // A bad name doesn't stop the rest: `local 1x a=2` still sets a, then returns 1.
      status = 1;
      continue;
    }
    std::string name(*arg, length);
    // Must precede var_set, or the assignment would reach the caller's variable.
    function_make_local(name);
    if (equals != nullptr)
      var_set(name, equals + 1);
  }
  return status;
}
