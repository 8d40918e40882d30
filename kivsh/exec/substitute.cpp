// Command substitution: the text parsed, then run in the shell itself when what it does to the
// shell can be undone (exec/in_shell.h), else in a child of the shell; its output collected.
#include "exec/exec.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "error.h"
#include "exec/command.h"
#include "exec/functions.h"
#include "exec/in_shell.h"
#include "exec/job_exit.h"
#include "exec/job_wait.h"
#include "exec/spawn.h"
#include "syntax/parse.h"
#include "syntax/views.h"

namespace {

// The simple command that is all of `parsed`, run in the foreground and not negated; else null.
const command *sole_simple_command(list *parsed) {
  const command *cmd = sole_command(parsed);
  return cmd != nullptr && cmd->kind == COMMAND_SIMPLE ? cmd : nullptr;
}

[[noreturn]] void run_substitution(list *parsed) {
  // A substitution of one program needs no process but this one.
  command_runs_last(sole_simple_command(parsed));
  run_result result = run_line(parsed);
  tree_release(parsed);
  finish_child(result.status, result.interrupted);
}

void read_all(int fd, std::string *output) {
  char buffer[4096];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0)
      output->append(buffer, got);
    else if (got == 0 || errno != EINTR)
      return;
    else if (job_exit_hung_up())
      end_by_hangup(-1);
  }
}

// Reads the output of the child `pid` from `from` to its end, then waits for the child: its
// status into *status. False when Ctrl-C interrupted it.
bool collect(pid_t pid, int from, std::string *output, int *status) {
  interrupt_watch_begin();
  read_all(from, output);
  close(from);
  bool interrupted;
  *status = wait_substitution(pid, &interrupted);
  return !interrupted;
}

bool substitute_in_child(list *parsed, std::string *output, int *status) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    report_error("pipe: %s", strerror(errno));
    return false;
  }
  pid_t pid = fork_shell(false);
  if (pid == 0) {
    close(ends[0]);
    move_descriptor(ends[1], 1);
    run_substitution(parsed);
  }
  close(ends[1]);
  if (pid > 0)
    return collect(pid, ends[0], output, status);
  close(ends[0]);
  return false;
}

// `cmd` of in_shell_program, its program started straight from the shell.
bool substitute_program(command *cmd, std::string *output, int *status) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    report_error("pipe: %s", strerror(errno));
    return false;
  }
  pid_t pid = in_shell_start_program(cmd, ends[1], ends[0], status);
  close(ends[1]);
  if (pid > 0)
    return collect(pid, ends[0], output, status);
  close(ends[0]);
  // Ctrl-C may have interrupted a substitution in the command's words: the line is given up.
  if (!wait_take_interrupt())
    return true;
  wait_note_interrupt();
  return false;
}

} // namespace

bool substitute_command(const std::string &text, std::string *output, int *status) {
  output->clear();
  parse_failure failure;
  list *parsed = parse_line(text.data(), text.size(), &failure);
  if (parsed == nullptr) {
    report_error("syntax error: %s", failure.message);
    *status = 2;
    return true;
  }
  bool finished, interrupted = false;
  undo_needs needs;
  if (command *program = in_shell_program(parsed))
    finished = substitute_program(program, output, status);
  else if (in_shell_possible(parsed, &needs) &&
           in_shell_substitute(parsed, needs, output, status, &interrupted))
    finished = !interrupted;
  else
    finished = substitute_in_child(parsed, output, status);
  tree_release(parsed);
  if (interrupted)
    wait_note_interrupt(); // as wait_substitution notes a child's
  if (!finished)
    return false; // the line is given up: nothing of it runs on
  while (!output->empty() && output->back() == '\n')
    output->pop_back();
  return true;
}
