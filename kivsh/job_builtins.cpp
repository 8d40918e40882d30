/*
 * Turns the words after jobs, fg, bg and kill into job numbers, process numbers and signals, and
 * hands the work to the job control calls or to kill(2). The helpers report their own errors on
 * standard error and hand back a sentinel: 0 for no job, -1 for no signal, false for a failed
 * send. The builtins then turn these into statuses: 2 for wrong usage, 1 for a job, signal or
 * target that fails.
 */
#include "job_builtins.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <initializer_list>
#include <vector>

#include "exec/job_control.h"
#include "exec/job_table.h"

namespace {

const char kKillUsage[] = "kivsh: kill: usage: kill [-s SIGNAL | -n NUMBER | -SIGNAL] PID|%JOB... "
                          "or kill -l [SIGNAL]\n";

// The value of the whole of `text` as a number from 0 to `most`, or -1.
long number_of(const char *text, long most) {
  // An empty string would pass the digits test, so it is refused first. Nine digits fit any long,
  // so strtol cannot overflow here.
  if (text[0] == '\0' || strspn(text, "0123456789") != strlen(text) || strlen(text) > 9)
    return -1;
  long value = strtol(text, nullptr, 10);
  return value <= most ? value : -1;
}

// The signal's name without SIG, as sh calls it: IO rather than the C library's POLL.
const char *signal_name(int signal) {
  return signal == SIGIO ? "IO" : sigabbrev_np(signal);
}

// The signal `name` names: a number, or a name with or without SIG in any case; -1 when none.
int signal_named(const char *name) {
  // Zero is a valid answer: kill(2) then only checks that the target can be signalled. A number
  // past the range falls through to the names and matches none.
  long number = number_of(name, NSIG - 1);
  if (number >= 0)
    return static_cast<int>(number);
  if (strncasecmp(name, "SIG", 3) == 0)
    name += 3;
  for (int signal = 1; signal < NSIG; signal++) {
    // Both spellings are tried, so IO and POLL name the same signal. Numbers without a name give
    // null and are skipped.
    for (const char *abbreviation : {signal_name(signal), sigabbrev_np(signal)})
      if (abbreviation != nullptr && strcasecmp(name, abbreviation) == 0)
        return signal;
  }
  return -1;
}

// The job a builtin's only argument names, the current one without; 0 after reporting.
int job_argument(const char *builtin_name, char **argv) {
  if (!job_control_on()) {
    fprintf(stderr, "kivsh: %s: no job control\n", builtin_name);
    return 0;
  }
  if (argv[1] != nullptr && argv[2] != nullptr) {
    fprintf(stderr, "kivsh: %s: too many arguments\n", builtin_name);
    return 0;
  }
  if (argv[1] != nullptr)
    return job_named(builtin_name, argv[1]);
  int number = job_current();
  if (number == 0)
    fprintf(stderr, "kivsh: %s: current: no such job\n", builtin_name);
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
    // 130 becomes 2 and prints INT; 128 itself is not reduced and is refused below, as is 0.
    int signal =
        number >= 0 ? static_cast<int>(number > 128 ? number - 128 : number) : signal_named(*args);
    const char *abbreviation = signal > 0 && signal < NSIG ? signal_name(signal) : nullptr;
    if (abbreviation == nullptr) {
      fprintf(stderr, "kivsh: kill: %s: invalid signal specification\n", *args);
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
    if (job_control_signal(number, signal))
      return true;
  } else {
    char *end;
    // strtol sets errno on overflow but never clears it, so an older error would look like a bad
    // number.
    errno = 0;
    long pid = strtol(target, &end, 10);
    // The range check comes before the narrowing to pid_t, which could otherwise turn a huge
    // number into another process's. Negative numbers pass: -5 signals process group 5.
    if (errno != 0 || end == target || *end != '\0' || pid < INT_MIN || pid > INT_MAX) {
      fprintf(stderr, "kivsh: kill: %s: arguments must be process or job IDs\n", target);
      return false;
    }
    if (kill(static_cast<pid_t>(pid), signal) == 0)
      return true;
  }
  // Both branches arrive here straight after their failed call, since strerror needs the errno it
  // left.
  fprintf(stderr, "kivsh: kill: %s: %s\n", target, strerror(errno));
  return false;
}

} // namespace

int jobs_builtin(char **argv) {
  char **arg = argv + 1;
  bool groups_only = *arg != nullptr && strcmp(*arg, "-p") == 0;
  if (groups_only)
    arg++;
  if (*arg != nullptr && (*arg)[0] == '-') {
    fprintf(stderr, "kivsh: jobs: %s: invalid option\nusage: jobs [-p] [%%JOB...]\n", *arg);
    return 2;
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
  // Plain jobs also has an empty list, but with status 0. Without this test, naming only unknown
  // jobs would make the same call as plain jobs.
  if (status != 0 && numbers.empty())
    return status;
  job_control_list(numbers.data(), static_cast<int>(numbers.size()), groups_only);
  return status;
}

int fg_builtin(char **argv) {
  int number = job_argument("fg", argv);
  return number == 0 ? 1 : job_control_foreground(number);
}

int bg_builtin(char **argv) {
  int number = job_argument("bg", argv);
  if (number == 0)
    return 1;
  return job_control_background(number) ? 0 : 1;
}

int kill_builtin(char **argv) {
  char **arg = argv + 1;
  int signal = SIGTERM;
  if (*arg != nullptr && strcmp(*arg, "-l") == 0)
    return list_signals(arg + 1);
  if (*arg != nullptr && (strcmp(*arg, "-s") == 0 || strcmp(*arg, "-n") == 0)) {
    if (arg[1] == nullptr) {
      fputs(kKillUsage, stderr);
      return 2;
    }
    signal = signal_named(arg[1]);
    if (signal < 0) {
      fprintf(stderr, "kivsh: kill: %s: invalid signal specification\n", arg[1]);
      return 1;
    }
    arg += 2;
  } else if (*arg != nullptr && (*arg)[0] == '-' && (*arg)[1] != '\0' && strcmp(*arg, "--") != 0) {
    // A first word such as -5 is read as signal 5, so a process group needs a signal or -- before
    // it: kill -- -5.
    signal = signal_named(*arg + 1);
    if (signal < 0) {
      fprintf(stderr, "kivsh: kill: %s: invalid signal specification\n", *arg + 1);
      return 1;
    }
    arg++;
  }
  if (*arg != nullptr && strcmp(*arg, "--") == 0)
    arg++;
  if (*arg == nullptr) {
    fputs(kKillUsage, stderr);
    return 2;
  }
  int status = 0;
  // A failed target does not stop the rest; one failure is enough for status 1.
  for (; *arg != nullptr; arg++)
    if (!send(signal, *arg))
      status = 1;
  return status;
}
