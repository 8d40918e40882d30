// times and ulimit: the processor time the shell and its children used, and the resource limits
// its commands start with.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/times.h>
#include <unistd.h>

#include <string>

#include "builtins/common.h"
#include "builtins/entries.h"
#include "error.h"

namespace {

// `ticks` of the clock as times shows them: 0m0.000s.
std::string minutes_and_seconds(clock_t ticks) {
  // The static asks sysconf for the tick rate on the first call only.
  static const long per_second = sysconf(_SC_CLK_TCK);
  double seconds = static_cast<double>(ticks) / per_second;
  char text[64];
  // The cast drops the fraction, leaving the remainder for the seconds: at 100 ticks a second,
  // 12345 ticks are 123.45 s, so 2 minutes and 3.450 s, shown as 2m3.450s.
  long minutes = static_cast<long>(seconds / 60);
  snprintf(text, sizeof text, "%ldm%.3fs", minutes, seconds - 60.0 * minutes);
  return text;
}

struct limit_entry {
  char letter;
  int resource;
  int unit; // bytes per unit shown
  const char *name;
};

// The order matters: ulimit_builtin takes index 1, the file size, when no letter is given, and -a
// lists the rows as they stand here.
constexpr limit_entry kLimits[] = {
    {'t', RLIMIT_CPU, 1, "time(seconds)"},
    {'f', RLIMIT_FSIZE, 512, "file(blocks)"},
    {'d', RLIMIT_DATA, 1024, "data(kbytes)"},
    {'s', RLIMIT_STACK, 1024, "stack(kbytes)"},
    {'c', RLIMIT_CORE, 512, "coredump(blocks)"},
    {'m', RLIMIT_RSS, 1024, "memory(kbytes)"},
    {'l', RLIMIT_MEMLOCK, 1024, "locked memory(kbytes)"},
    {'p', RLIMIT_NPROC, 1, "process"},
    {'n', RLIMIT_NOFILE, 1, "nofiles"},
    {'v', RLIMIT_AS, 1024, "vmemory(kbytes)"},
    {'w', RLIMIT_LOCKS, 1, "locks"},
    {'r', RLIMIT_RTPRIO, 1, "rtprio"},
};

// RLIM_INFINITY is tested before the division, which would turn it into an ordinary number. Other
// values round down: 1000 bytes in units of 512 show as 1.
std::string shown(rlim_t value, int unit) {
  return value == RLIM_INFINITY ? "unlimited" : std::to_string(value / unit);
}

} // namespace

int times_builtin(char **) {
  struct tms t;
  times(&t);
  return builtin_print("times", minutes_and_seconds(t.tms_utime) + " " +
                                    minutes_and_seconds(t.tms_stime) + "\n" +
                                    minutes_and_seconds(t.tms_cutime) + " " +
                                    minutes_and_seconds(t.tms_cstime) + "\n")
             ? 0
             : 1;
}

// ulimit [-H|-S] [-a | -LETTER] [LIMIT]: shows the soft limit (-H: the hard one) of the file
// size without a letter; sets both, or the one named, to LIMIT.
int ulimit_builtin(char **argv) {
  bool hard = false, soft = false, all = false;
  const limit_entry *which = &kLimits[1];
  char **arg = argv + 1;
  // A lone "-" is no option: it ends the loop and is taken as LIMIT.
  for (; *arg != nullptr && (*arg)[0] == '-' && (*arg)[1] != '\0'; arg++) {
    for (const char *letter = *arg + 1; *letter != '\0'; letter++) {
      const limit_entry *named = nullptr;
      for (const limit_entry &l : kLimits)
        if (l.letter == *letter)
          named = &l;
      if (*letter == 'H' || *letter == 'S' || *letter == 'a') {
        hard |= *letter == 'H';
        soft |= *letter == 'S';
        all |= *letter == 'a';
      } else if (named != nullptr) {
        // Letters may share one argument, as in -Hn; of several resource letters the last one
        // counts.
        which = named;
      } else {
        report_error("ulimit: -%c: invalid option", *letter);
        return 2;
      }
    }
  }
  if (all) {
    std::string out;
    for (const limit_entry &l : kLimits) {
      struct rlimit r;
      getrlimit(l.resource, &r);
      std::string name = l.name;
      // Values start at column 21, so "process" gets 14 spaces; a name of 21 characters or more
      // still gets one.
      out += name + std::string(name.size() < 21 ? 21 - name.size() : 1, ' ') +
             shown(hard ? r.rlim_max : r.rlim_cur, l.unit) + "\n";
    }
    return builtin_print("ulimit", out) ? 0 : 1;
  }
  // Both limits are read first because setrlimit writes both: the one not chosen goes back
  // unchanged.
  struct rlimit r;
  if (getrlimit(which->resource, &r) != 0) {
    report_error("ulimit: %s", strerror(errno));
    return 1;
  }
  if (*arg == nullptr)
    return builtin_print("ulimit", shown(hard ? r.rlim_max : r.rlim_cur, which->unit) + "\n") ? 0
                                                                                              : 1;
  rlim_t value = RLIM_INFINITY;
  long n;
  if (strcmp(*arg, "unlimited") != 0) {
    // The bound keeps n times the unit within 2^62: for a unit of 1024 it is 2^52.
    if (!parse_count(*arg, (1L << 62) / which->unit, &n)) {
      report_error("ulimit: %s: invalid number", *arg);
      return 1;
    }
    value = static_cast<rlim_t>(n) * which->unit;
  }
  // Neither flag, or both, sets both limits; one flag alone sets just its own. With -H alone, a
  // value below the current soft limit makes setrlimit fail with EINVAL.
  if (hard || !soft)
    r.rlim_max = value;
  if (soft || !hard)
    r.rlim_cur = value;
  // This changes the shell's own process; commands started later inherit the limits.
  if (setrlimit(which->resource, &r) != 0) {
    report_error("ulimit: %s", strerror(errno));
    return 1;
  }
  return 0;
}
