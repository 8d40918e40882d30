// Walking a parse result: and-or lists in order, their pipelines by the statuses before them,
// background lists left running.
#include "exec/exec.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "builtins.h"
#include "error.h"
#include "exec/command.h"
#include "exec/compound.h"
#include "exec/functions.h"
#include "exec/job_exit.h"
#include "exec/job_launch.h"
#include "exec/job_table.h"
#include "exec/job_wait.h"
#include "exec/spawn.h"
#include "options.h"
#include "shell.h"
#include "syntax/tree.h"
#include "syntax/views.h"
#include "traps.h"
#include "vars.h"

namespace {

command *only_command(pipeline *p) {
  return only_record(command_list(p->commands));
}

// Starts every command of the pipeline at once, each in its own process, a background one's as
// `background` says (see process_setup). Their pids into *pids; the status when the last one did
// not start, else 0.
int start_processes(pipeline *p, bool background, std::vector<pid_t> *pids) {
  int in = -1, status = 0;
  bool last_started = false;
  command_list commands(p->commands);
  for (auto c = commands.begin(); c != commands.end(); ++c) {
    bool last = std::next(c) == commands.end();
    int ends[2] = {-1, -1};
    if (!last && pipe2(ends, O_CLOEXEC) != 0) {
      report_error("pipe: %s", strerror(errno));
      status = 1;
      break;
    }
    pid_t pid = start_command(&*c, {in, ends[1], ends[0], background}, &status);
    if (in >= 0)
      close(in);
    if (ends[1] >= 0)
      close(ends[1]);
    in = ends[0];
    if (pid > 0)
      pids->push_back(pid);
    last_started = pid > 0;
  }
  if (in >= 0)
    close(in);
  return last_started ? 0 : status;
}

// Starts the pipeline's processes and waits for them all. The status is the last one's.
int run_processes(pipeline *p, bool *interrupted) {
  std::vector<pid_t> pids;
  int status = start_processes(p, false, &pids);
  bool killed = false;
  int waited = job_wait(pids.data(), pids.size(), &killed);
  *interrupted = killed;
  return status == 0 ? waited : status;
}

// Runs `p`, whose lone command is `only` (null when it has several), as a foreground job; its
// status, turned over under !.
int run_pipeline(pipeline *p, command *only, bool *interrupted) {
  job_begin(p->text, true);
  int status = only != nullptr ? run_command(only, interrupted) : run_processes(p, interrupted);
  job_end();
  return p->negated ? status == 0 : status;
}

// Runs the pipelines of an and-or list whose conditions the status before them meets, setting $?.
void run_and_or(and_or *list, bool *interrupted) {
  for (pipeline &each : pipeline_list(list->pipelines)) {
    pipeline *p = &each;
    bool succeeded = shell.last_status == 0;
    if ((p->condition == RUN_IF_SUCCESS && !succeeded) ||
        (p->condition == RUN_IF_FAILURE && succeeded))
      continue;
    // Under errexit, a failure ends the shell but in the operands of && and || before the last
    // and under !, and in a compound command whose own last failure was in one of those.
    bool exempt = &each != &pipeline_list(list->pipelines).back() || p->negated;
    errexit_ignored += exempt;
    command *only = only_command(p);
    shell.last_status = run_pipeline(p, only, interrupted);
    if (job_exit_hung_up()) // while a builtin ran
      end_by_hangup(-1);
    errexit_ignored -= exempt;
    bool compound = only != nullptr && only->kind != COMMAND_SIMPLE &&
                    only->kind != COMMAND_SUBSHELL && only->kind != COMMAND_FUNCTION;
    errexit_status_exempt = exempt || errexit_ignored > 0 || (compound && errexit_status_exempt);
    if (shell.last_status != 0 && !errexit_status_exempt && errexit_applies())
      shell.exit_requested = true;
    if (traps_pending())
      traps_run_pending();
    if (wait_take_interrupt()) {
      shell.last_status = 128 + SIGINT;
      *interrupted = true;
    }
    if (shell.exit_requested || *interrupted || shell.unwind != unwinding::none)
      return;
  }
}

// Starts the and-or list without waiting for it: a pipeline as the processes of its commands,
// anything else in a child of the shell. Sets $!, the pid of the last process. Without job control
// it ignores the keyboard's signals and reads /dev/null; a job in a group of its own needs neither.
void run_background(and_or *list) {
  pipeline *first = &pipeline_list(list->pipelines).front();
  bool lone = only_record(pipeline_list(list->pipelines)) != nullptr && !first->negated;
  bool detached = !job_control_on();
  job_begin(list->text, false);
  jobs_keyboard_ignore();
  std::vector<pid_t> pids;
  int status = 0;
  if (lone) {
    status = start_processes(first, detached, &pids);
  } else if (pid_t pid = fork_shell(true); pid == 0) {
    if (detached) {
      jobs_keyboard_ignored_in_commands();
      int null = open("/dev/null", O_RDONLY);
      if (null >= 0)
        move_descriptor(null, 0);
    }
    bool interrupted = false;
    run_and_or(list, &interrupted);
    finish_child(shell.last_status, interrupted);
  } else {
    status = pid > 0 ? 0 : 1;
  }
  jobs_keyboard_restore();
  pid_t last = job_end();
  if (last > 0)
    shell.last_background = last;
  shell.last_status = last > 0 ? 0 : status;
}

} // namespace

int run_list(list *and_ors, bool *interrupted) {
  long first_line = tree_first_line();
  for (and_or &each : and_or_list(*and_ors)) {
    and_or *list = &each;
    if (option_on(OPTION_NOEXEC) && !shell.interactive) // set -n: read on, run nothing more
      break;
    shell.line = first_line + list->line;
    if (list->background) {
      run_background(list);
      *interrupted = wait_take_interrupt(); // in a substitution of its words
      if (*interrupted)
        shell.last_status = 128 + SIGINT;
    } else {
      run_and_or(list, interrupted);
    }
    if (shell.exit_requested || *interrupted || shell.unwind != unwinding::none)
      break;
  }
  return shell.last_status;
}

run_result run_line(list *and_ors) {
  job_reap();
  bool interrupted = false;
  long first_line = shell.line;
  tree_hold(and_ors); // until the caller's tree_release
  tree_set_running(and_ors, first_line);
  run_list(and_ors, &interrupted);
  tree_set_running(nullptr, 0);
  shell.line = first_line;
  // A return outside any function ends what the line was running, and nothing more.
  shell.unwind = unwinding::none;
  return {shell.last_status, shell.exit_requested, interrupted};
}
