/*
 * Converts between signal numbers and names, trying each number's names in turn for the reverse
 * lookup.
 */
#include "signal_names.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <initializer_list>

const char *signal_name(int signal) {
  return signal == SIGIO ? "IO" : sigabbrev_np(signal);
}

int signal_named(const char *name) {
  // Nine digits at most fit an int.
  if (name[0] != '\0' && strspn(name, "0123456789") == strlen(name) && strlen(name) <= 9) {
    long number = strtol(name, nullptr, 10);
    return number < NSIG ? static_cast<int>(number) : -1;
  }
  if (strncasecmp(name, "SIG", 3) == 0)
    name += 3;
  for (int signal = 1; signal < NSIG; signal++) {
    // SIGIO has two names here, so IO and POLL both find it.
    for (const char *abbreviation : {signal_name(signal), sigabbrev_np(signal)})
      if (abbreviation != nullptr && strcasecmp(name, abbreviation) == 0)
        return signal;
  }
  return -1;
}
