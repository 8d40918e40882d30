// read: a line of standard input split over variables by IFS.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builtins/common.h"
#include "builtins/entries.h"
#include "error.h"
#include "exec/job_wait.h"
#include "shell.h"
#include "signals.h"
#include "traps.h"
#include "vars.h"

namespace {

volatile sig_atomic_t interrupted;

void note_interrupt(int) {
  interrupted = 1;
}

// At a terminal, where kivsh only notes SIGINT, Ctrl-C is caught while `read` waits, without
// SA_RESTART, so that it ends the read. True when caught: *saved is then to be put back.
bool catch_interrupt(struct sigaction *saved) {
  interrupted = 0;
  if (!shell.interactive || ignored_at_entry(SIGINT) || trapped(SIGINT))
    return false;
  struct sigaction note = {};
  note.sa_handler = note_interrupt;
  sigemptyset(&note.sa_mask);
  if (sigaction(SIGINT, &note, saved) != 0)
    return false;
  if (saved->sa_handler != SIG_DFL)
    return true;
  sigaction(SIGINT, saved, nullptr); // a subshell's: Ctrl-C ends it
  return false;
}

// A line as read: its bytes, and which of them a backslash made literal.
struct read_line {
  std::string text;
  std::vector<bool> literal;
};

// Standard input a line at a time without reading past its newline for the next reader: through
// the shell's reader while it holds what standard input reads, else a file is read in blocks and
// sought back to just after the line, anything else a byte at a time.
class line_source {
public:
  // The next byte into *c; false at the end of input or, after *error is set, a failure.
  bool next(char *c, int *error) {
    if (through_shell_) {
      int got = shell_input_byte(c);
      if (got != -2) {
        if (got < 0)
          *error = errno;
        return got == 1;
      }
      through_shell_ = false;
    }
    if (at_ == end_ && !fill(error))
      return false;
    *c = block_[at_++];
    return true;
  }
  // Leaves standard input right after the last byte taken.
  void give_back() {
    if (seekable_ && at_ < end_)
      lseek(STDIN_FILENO, -static_cast<off_t>(end_ - at_), SEEK_CUR);
  }

private:
  bool fill(int *error) {
    for (;;) {
      if (interrupted)
        return false;
      ssize_t got = read(STDIN_FILENO, block_, seekable_ ? sizeof block_ : 1);
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0)
        *error = errno;
      if (got <= 0)
        return false;
      at_ = 0;
      end_ = got;
      return true;
    }
  }
  bool through_shell_ = true;
  bool seekable_ = lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0;
  char block_[4096];
  size_t at_ = 0, end_ = 0;
};

// Reads a line into *line: without `raw`, a backslash makes the next byte literal and a
// backslash-newline joins the next line. 0 after a newline, 1 at the end of input, 2 after
// reporting a failure, 128 + SIGINT when Ctrl-C ended it at a terminal.
int read_one_line(bool raw, read_line *line) {
  struct sigaction saved;
  bool catching = catch_interrupt(&saved);
  line_source in;
  int error = 0, status = 1;
  bool escaped = false;
  for (char c; in.next(&c, &error);) {
    if (c == '\0')
      continue;
    if (escaped) {
      escaped = false;
      if (c == '\n')
        continue;
      line->text.push_back(c);
      line->literal.push_back(true);
    } else if (c == '\\' && !raw) {
      escaped = true;
    } else if (c == '\n') {
      status = 0;
      break;
    } else {
      line->text.push_back(c);
      line->literal.push_back(false);
    }
  }
  in.give_back();
  if (catching)
    sigaction(SIGINT, &saved, nullptr);
  if (interrupted) {
    wait_note_interrupt();
    return 128 + SIGINT;
  }
  if (error != 0) {
    report_error("read: %s", strerror(error));
    return 2;
  }
  return status;
}

// How IFS splits: which bytes delimit, and which of them are white space.
struct separators {
  std::string ifs;
  bool is_separator(const read_line &line, size_t i) const {
    return !line.literal[i] && ifs.find(line.text[i]) != std::string::npos;
  }
  bool is_blank(const read_line &line, size_t i) const {
    return is_separator(line, i) && strchr(" \t\n", line.text[i]) != nullptr;
  }
};

// The values for `count` names: a field each, the last one the rest of the line, its leading and
// trailing IFS white space removed, and a lone delimiter that ends it.
std::vector<std::string> split_fields(const read_line &line, const separators &s, size_t count) {
  std::vector<std::string> values;
  size_t i = 0, n = line.text.size();
  auto skip_blanks = [&] {
    while (i < n && s.is_blank(line, i))
      i++;
  };
  skip_blanks();
  while (values.size() + 1 < count && i < n) {
    size_t start = i;
    while (i < n && !s.is_separator(line, i))
      i++;
    values.push_back(line.text.substr(start, i - start));
    skip_blanks();
    if (i < n && s.is_separator(line, i)) { // a delimiter that is not white space
      i++;
      skip_blanks();
    }
  }
  size_t end = n;
  while (end > i && s.is_blank(line, end - 1))
    end--;
  if (end > i && s.is_separator(line, end - 1)) {
    size_t j = i;
    while (j < end - 1 && !s.is_separator(line, j))
      j++;
    if (j == end - 1) { // one field and its delimiter
      end--;
      while (end > i && s.is_blank(line, end - 1))
        end--;
    }
  }
  if (values.size() < count)
    values.push_back(line.text.substr(i, end > i ? end - i : 0));
  values.resize(count);
  return values;
}

} // namespace

int read_builtin(char **argv) {
  char **arg = argv + 1;
  bool raw = false;
  for (; *arg != nullptr && (*arg)[0] == '-' && (*arg)[1] != '\0'; arg++) {
    if (strcmp(*arg, "--") == 0) {
      arg++;
      break;
    }
    if (strcmp(*arg, "-r") != 0) {
      report_error("read: %s: invalid option", *arg);
      return 2;
    }
    raw = true;
  }
  std::vector<std::string> names;
  for (; *arg != nullptr; arg++) {
    if (!valid_or_reported("read", *arg, strlen(*arg)))
      return 2;
    names.emplace_back(*arg);
  }
  if (names.empty()) // as bash: the line into REPLY
    names.emplace_back("REPLY");
  read_line line;
  int status = read_one_line(raw, &line);
  if (status > 1)
    return status;
  const char *ifs = var_get("IFS");
  separators s{ifs != nullptr ? ifs : " \t\n"};
  std::vector<std::string> values = split_fields(line, s, names.size());
  for (size_t i = 0; i < names.size(); i++)
    if (!var_set_by_utility(names[i], values[i]))
      return 2;
  return status;
}
