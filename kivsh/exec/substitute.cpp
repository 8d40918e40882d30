// Command substitution: the text parsed and run in a child of the shell, its output collected.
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
#include "exec/job_exit.h"
#include "exec/job_wait.h"
#include "exec/spawn.h"
#include "syntax/parse.h"
#include "syntax/views.h"

namespace {

// The simple command that is all of `parsed`, run in the foreground and not negated; else null.
const command *sole_command(list *parsed) {
  and_or *only = only_record(and_or_list(*parsed));
  if (only == nullptr || only->background)
    return nullptr;
  pipeline *line = only_record(pipeline_list(only->pipelines));
  if (line == nullptr || line->negated)
    return nullptr;
  command *cmd = only_record(command_list(line->commands));
  return cmd != nullptr && cmd->kind == COMMAND_SIMPLE ? cmd : nullptr;
}

[[noreturn]] void run_substitution(const std::string &text) {
  parse_failure failure;
  list *parsed = parse_line(text.data(), text.size(), &failure);
  if (parsed == nullptr) {
    report_error("syntax error: %s", failure.message);
    finish_child(2, false);
  }
  // A substitution of one program needs no process but this one.
  command_runs_last(sole_command(parsed));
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

} // namespace

bool substitute_command(const std::string &text, std::string *output, int *status) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    report_error("pipe: %s", strerror(errno));
    return false;
  }
  pid_t pid = fork_shell(false);
  if (pid == 0) {
    close(ends[0]);
    move_descriptor(ends[1], 1);
    run_substitution(text);
  }
  close(ends[1]);
  output->clear();
  if (pid > 0) {
    interrupt_watch_begin();
    read_all(ends[0], output);
  }
  close(ends[0]);
  if (pid < 0)
    return false;
  bool interrupted;
  *status = wait_substitution(pid, &interrupted);
  if (interrupted)
    return false; // the line is given up: nothing of it runs on
  while (!output->empty() && output->back() == '\n')
    output->pop_back();
  return true;
}
