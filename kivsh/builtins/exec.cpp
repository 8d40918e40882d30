// exec: a program in place of the shell, or the shell's own descriptors changed for good.
#include <string.h>

#include "builtins/entries.h"
#include "exec/spawn.h"
#include "shell.h"
#include "vars.h"

// The redirections of `exec` alone were applied by the runner, which keeps them (the table's
// kKeepsRedirections); a command replaces the shell, whose failure to start ends a script.
int exec_builtin(char **argv) {
  char **command = argv + 1;
  if (*command != nullptr && strcmp(*command, "--") == 0)
    command++;
  if (*command == nullptr)
    return 0;
  int status = exec_program(command, var_environment());
  if (!shell.interactive)
    shell.exit_requested = true;
  return status;
}
