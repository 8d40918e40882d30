#include "exec/job_builtins.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>
#include <vector>

#include "error.h"
#include "exec/job_control.h"
#include "exec/job_notices.h"
#include "exec/job_table.h"
#include "exec/job_wait.h"
#include "signal_names.h"
#include "traps.h"

namespace {

const char kKillUsage[] = "kill: usage: kill [-s SIGNAL | -n NUMBER | -SIGNAL] PID|%JOB... "
                          "or kill -l [SIGNAL]";

// The value of the whole of `text` as a number from 0 to `most`, or -1.
long number_of(const char *text, long most) {
  if (text[0] == '\0' || strspn(text, "0123456789") != strlen(text) || strlen(text) > 9)
    return -1;
  long value = strtol(text, nullptr, 10);
  return value <= most ? value : -1;
}

// Sends `signal` to the job's group, or to each of its processes still there when it has no group
// of its own; then SIGCONT to a stopped job, so that it gets the signal. False with errno set when
// it cannot be sent.
bool signal_job(const job &j, int signal) {
  bool stopped = state_of(j) == job_state::stopped;
  for (int sent : {signal, SIGCONT}) {
    if (sent == SIGCONT && (!stopped || signal == SIGKILL || signal == SIGCONT))
      break;
    if (j.grouped) {
      if (kill(-j.group, sent) != 0)
        return false;
      continue;
    }
    bool any = false;
    for (const job_process &p : j.processes)
      if (p.state != job_state::done)
        any |= kill(p.pid, sent) == 0;
    if (!any) {
      errno = ESRCH;
      return false;
    }
  }
  return true;
}

// Marks the stopped processes of `j` running, once it has been continued.
void mark_continued(job &j) {
  for (job_process &p : j.processes)
    if (p.state == job_state::stopped)
      p.state = job_state::running;
}

// jobs [%N...]: the lines of the jobs named, or of all; the ended ones are then forgotten.
void list_jobs(const std::vector<int> &numbers, bool pids, bool groups_only) {
  job_reap();
  for (job &j : job_table()) {
    bool named = numbers.empty();
    for (int number : numbers)
      named |= number == j.number;
    if (!named)
      continue;
    j.changed = false;
    if (groups_only)
      printf("%d\n", static_cast<int>(j.group));
    else
      printf("%s\n", job_line(j, pids).c_str());
  }
  fflush(stdout);
  job_forget_ended();
}

// fg: continues the job in the foreground and waits for it; its status.
int continue_in_foreground(int number) {
  job *j = job_numbered(number);
  printf("%s\n", j->text.c_str());
  fflush(stdout);
  job_make_current(number);
  terminal_give(j->group, j->has_modes ? &j->modes : nullptr);
  kill(-j->group, SIGCONT);
  mark_continued(*j);
  bool interrupted;
  wait_group(j, &interrupted);
  j->changed = false;
  bool ended = state_of(*j) == job_state::done;
  int status = job_conclude_foreground(*j);
  if (interrupted)
    fputc('\n', stderr);
  if (ended)
    job_remove(number);
  return status;
}

// bg: continues the stopped job in the background. False after reporting that it runs already.
bool continue_in_background(int number) {
  job_reap(); // a stop signalled just now, say
  job *j = job_numbered(number);
  if (state_of(*j) == job_state::running) {
    report_error("bg: job %d already in background", number);
    return false;
  }
  job_make_current(number);
  printf("[%d]+ %s &\n", number, j->text.c_str());
  fflush(stdout);
  kill(-j->group, SIGCONT);
  mark_continued(*j);
  return true;
}

// The job a builtin's only argument names, the current one without; 0 after reporting.
int job_argument(const char *builtin_name, char **argv) {
  if (!job_control_on()) {
    report_error("%s: no job control", builtin_name);
    return 0;
  }
  if (argv[1] != nullptr && argv[2] != nullptr) {
    report_error("%s: too many arguments", builtin_name);
    return 0;
  }
  if (argv[1] != nullptr)
    return job_named(builtin_name, argv[1]);
  int number = job_current();
  if (number == 0)
    report_error("%s: current: no such job", builtin_name);
  return number;
}

// kill -l [ARG...]: every signal's name, one a line; of a number (or a status past 128) its name;
// of a name its number.
int list_signals(char **args) {
  if (*args == nullptr) {
    for (int signal = 1; signal < SIGRTMIN; signal++)
      if (const char *abbreviation = signal_name(signal))
        printf("%s\n", abbreviation);
    return fflush(stdout) == 0 ? 0 : 1;
  }
  int status = 0;
  for (; *args != nullptr; args++) {
    long number = number_of(*args, 255);
    int signal =
        number >= 0 ? static_cast<int>(number > 128 ? number - 128 : number) : signal_named(*args);
    const char *abbreviation = signal > 0 && signal < NSIG ? signal_name(signal) : nullptr;
    if (abbreviation == nullptr) {
      report_error("kill: %s: not a signal name or number", *args);
      status = 1;
    } else if (number >= 0) {
      printf("%s\n", abbreviation);
    } else {
      printf("%d\n", signal);
    }
  }
  return fflush(stdout) == 0 ? status : 1;
}

// Sends `signal` to the job or process `target` names. False after reporting why not.
bool send(int signal, const char *target) {
  if (target[0] == '%') {
    int number = job_named("kill", target);
    if (number == 0)
      return false;
    if (signal_job(*job_numbered(number), signal))
      return true;
  } else {
    char *end;
    errno = 0;
    long pid = strtol(target, &end, 10);
    if (errno != 0 || end == target || *end != '\0' || pid < INT_MIN || pid > INT_MAX) {
      report_error("kill: %s: arguments must be process or job IDs", target);
      return false;
    }
    if (kill(static_cast<pid_t>(pid), signal) == 0)
      return true;
  }
  report_error("kill: %s: %s", target, strerror(errno));
  return false;
}

} // namespace

int jobs_builtin(char **argv) {
  char **arg = argv + 1;
  bool pids = false, groups_only = false;
  for (; *arg != nullptr && (*arg)[0] == '-' && (*arg)[1] != '\0'; arg++) {
    if (strcmp(*arg, "--") == 0) {
      arg++;
      break;
    }
    if (strspn(*arg + 1, "lp") != strlen(*arg + 1)) {
      report_error("jobs: %s: invalid option\nusage: jobs [-lp] [%%JOB...]", *arg);
      return 2;
    }
    pids |= strchr(*arg, 'l') != nullptr;
    groups_only |= strchr(*arg, 'p') != nullptr;
  }
  std::vector<int> numbers;
  int status = 0;
  for (; *arg != nullptr; arg++) {
    int number = job_named("jobs", *arg);
    if (number == 0)
      status = 1;
    else
      numbers.push_back(number);
  }
  if (status != 0 && numbers.empty())
    return status;
  list_jobs(numbers, pids, groups_only);
  return status;
}

int fg_builtin(char **argv) {
  int number = job_argument("fg", argv);
  return number == 0 ? 1 : continue_in_foreground(number);
}

int bg_builtin(char **argv) {
  int number = job_argument("bg", argv);
  if (number == 0)
    return 1;
  return continue_in_background(number) ? 0 : 1;
}

int wait_builtin(char **argv) {
  job_reap();
  if (argv[1] == nullptr)
    return wait_all_jobs();
  int status = 0;
  // A trapped signal ends the whole wait, not only the wait for one operand.
  for (char **arg = argv + 1; *arg != nullptr && traps_pending_signal() == 0; arg++) {
    if ((*arg)[0] == '%') {
      int number = job_named("wait", *arg);
      if (number != 0 && job_numbered(number)->inherited) { // a parent shell's: never exits here
        report_error("wait: %s: no such job", *arg);
        number = 0;
      }
      status = number == 0 ? 2 : wait_job(number, 0); // as dash: a usage error
      continue;
    }
    if ((*arg)[0] == '-' && (*arg)[1] != '\0') {
      report_error("wait: %s: invalid option", *arg);
      return 2;
    }
    char *end;
    errno = 0;
    long pid = strtol(*arg, &end, 10);
    if (errno != 0 || end == *arg || *end != '\0' || pid <= 0 || pid > INT_MAX) {
      report_error("wait: `%s': not a process id or a job", *arg);
      status = 2;
      continue;
    }
    job_process *process;
    job *j = job_of_process(static_cast<pid_t>(pid), &process);
    if (j != nullptr && !j->inherited) {
      status = wait_job(j->number, process->pid);
      continue;
    }
    status = job_take_remembered(static_cast<pid_t>(pid));
    if (status < 0) {
      report_error("wait: pid %ld is not a child of this shell", pid);
      status = 127;
    }
  }
  return status;
}

int kill_builtin(char **argv) {
  char **arg = argv + 1;
  int signal = SIGTERM;
  if (*arg != nullptr && strcmp(*arg, "-l") == 0)
    return list_signals(arg + 1);
  if (*arg != nullptr && (strcmp(*arg, "-s") == 0 || strcmp(*arg, "-n") == 0)) {
    if (arg[1] == nullptr) {
      report_error("%s", kKillUsage);
      return 2;
    }
    signal = signal_named(arg[1]);
    if (signal < 0) {
      report_error("kill: %s: not a signal name or number", arg[1]);
      return 1;
    }
    arg += 2;
  } else if (*arg != nullptr && (*arg)[0] == '-' && (*arg)[1] != '\0' && strcmp(*arg, "--") != 0) {
    signal = signal_named(*arg + 1);
    if (signal < 0) {
      report_error("kill: %s: not a signal name or number", *arg + 1);
      return 1;
    }
    arg++;
  }
  if (*arg != nullptr && strcmp(*arg, "--") == 0)
    arg++;
  if (*arg == nullptr) {
    report_error("%s", kKillUsage);
    return 2;
  }
  int status = 0;
  for (; *arg != nullptr; arg++)
    if (!send(signal, *arg))
      status = 1;
  return status;
}
