/*
 * Stateless helpers for the builtins: output goes straight to the descriptor with write, and a
 * fatal error only sets a flag in the shell record, so callers still return their status.
 */
#include "builtins/common.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "error.h"
#include "shell.h"
#include "vars.h"

bool builtin_print(const char *name, const std::string &text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t put = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR)
      continue;
    // A write of zero sets no errno, so EIO stands in for it.
    if (put <= 0) {
      report_error("%s: write error: %s", name, strerror(put < 0 ? errno : EIO));
      return false;
    }
    done += put;
  }
  return true;
}

std::string sh_quoted(const std::string &value) {
  std::string out = "'";
  // A quote cannot stand inside single quotes, so it closes them, adds an escaped one and reopens:
  // it's becomes 'it'\''s'.
  for (char c : value)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool valid_or_reported(const char *builtin_name, const char *name, size_t length) {
  if (is_name(name, length))
    return true;
  report_error("%s: `%s': not a valid identifier", builtin_name, name);
  return false;
}

int special_builtin_failed(int status) {
  if (!shell.special_errors_kept && !shell.interactive)
    shell.exit_requested = true;
  return status;
}

bool parse_count(const char *text, long most, long *n) {
  // Signs and blanks, which strtol would take, are refused; 18 digits stay below a 64-bit long's
  // limit.
  if (*text == '\0' || strspn(text, "0123456789") != strlen(text) || strlen(text) > 18)
    return false;
  *n = strtol(text, nullptr, 10);
  // *n is already overwritten when this fails.
  return *n <= most;
}
