// umask: the file mode creation mask, in octal or as chmod's symbolic modes.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "builtins/common.h"
#include "builtins/entries.h"
#include "error.h"

namespace {

// The mask as -S shows it: the permissions it lets through, u=...,g=...,o=...
std::string symbolic(mode_t mask) {
  std::string out;
  const char *who = "ugo";
  for (int i = 0; i < 3; i++) {
    mode_t allowed = ~mask >> (6 - 3 * i);
    out += std::string(i ? "," : "") + who[i] + "=";
    if (allowed & 4)
      out += 'r';
    if (allowed & 2)
      out += 'w';
    if (allowed & 1)
      out += 'x';
  }
  return out;
}

// The bits of the permission letters at *c (r, w, x, or one of u g o for what that class has
// in `allowed`), moving *c past them, for all classes.
mode_t permission_bits(const char **c, mode_t allowed) {
  mode_t bits = 0;
  for (;; ++*c) {
    char letter = **c;
    if (letter == 'r')
      bits |= 0444;
    else if (letter == 'w')
      bits |= 0222;
    else if (letter == 'x')
      bits |= 0111;
    else if (const char *w = letter != '\0' ? strchr("ugo", letter) : nullptr) {
      mode_t three = allowed >> (6 - 3 * (w - "ugo")) & 7;
      bits |= three * 0111;
    } else
      return bits;
  }
}

// The symbolic mode `mode` (who, then op and permissions, clauses by commas) applied to the
// permissions `allowed`. False when it is not one.
bool apply_symbolic(const char *mode, mode_t *allowed) {
  for (const char *c = mode;; c++) {
    mode_t who = 0;
    for (; *c != '\0' && strchr("ugoa", *c) != nullptr; c++)
      who |= *c == 'u' ? 0700 : *c == 'g' ? 070 : *c == 'o' ? 07 : 0777;
    if (who == 0)
      who = 0777;
    if (*c == '\0' || strchr("+-=", *c) == nullptr)
      return false;
    while (*c != '\0' && strchr("+-=", *c) != nullptr) {
      char op = *c++;
      mode_t bits = permission_bits(&c, *allowed) & who;
      if (op == '+')
        *allowed |= bits;
      else if (op == '-')
        *allowed &= ~bits;
      else
        *allowed = (*allowed & ~who) | bits;
    }
    if (*c == '\0')
      return true;
    if (*c != ',')
      return false;
  }
}

} // namespace

int umask_builtin(char **argv) {
  char **arg = argv + 1;
  bool as_symbols = false;
  if (*arg != nullptr && strcmp(*arg, "-S") == 0) {
    as_symbols = true;
    arg++;
  } else if (*arg != nullptr && strcmp(*arg, "--") == 0) {
    arg++;
  }
  mode_t mask = umask(0);
  umask(mask);
  if (*arg == nullptr) {
    char octal[8];
    snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mask));
    return builtin_print("umask", (as_symbols ? symbolic(mask) : std::string(octal)) + "\n") ? 0
                                                                                             : 1;
  }
  const char *given = *arg;
  if (given[0] >= '0' && given[0] <= '9') {
    if (strspn(given, "01234567") != strlen(given) || strtol(given, nullptr, 8) > 0777) {
      report_error("umask: %s: octal number out of range", given);
      return 1;
    }
    umask(static_cast<mode_t>(strtol(given, nullptr, 8)));
    return 0;
  }
  mode_t allowed = ~mask & 0777;
  if (!apply_symbolic(given, &allowed)) {
    report_error("umask: %s: invalid symbolic mode", given);
    return 1;
  }
  umask(~allowed & 0777);
  return 0;
}
