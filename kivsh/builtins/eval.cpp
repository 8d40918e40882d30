// eval and .: text run as commands of the shell itself.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "builtins/common.h"
#include "builtins/entries.h"
#include "builtins/run_text.h"
#include "error.h"
#include "exec/compound.h"
#include "exec/functions.h"
#include "shell.h"
#include "syntax/parse.h"
#include "vars.h"

namespace {

// The whole of the file open at `fd` into *text; false with errno set.
bool read_all(int fd, std::string *text) {
  char block[8192];
  for (;;) {
    ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return false;
    if (got == 0)
      return true;
    text->append(block, got);
  }
}

// Where `.` finds `name`: itself when it holds a slash, else the first readable regular file of
// that name on PATH.
bool find_script(const char *name, std::string *path) {
  if (strchr(name, '/') != nullptr) {
    *path = name;
    return true;
  }
  const char *dirs = var_get("PATH");
  if (dirs == nullptr)
    dirs = "/usr/local/bin:/usr/bin:/bin";
  for (const char *dir = dirs;; dir++) {
    const char *end = strchrnul(dir, ':');
    path->assign(dir, end - dir);
    path->append(path->empty() ? "./" : "/").append(name);
    struct stat file;
    if (stat(path->c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
        access(path->c_str(), R_OK) == 0)
      return true;
    if (*end == '\0')
      return false;
    dir = end;
  }
}

} // namespace

namespace {

// Reports the syntax error of a text whose failed part began on `line`, under the name of the
// builtin that ran it (eval) when `name` is not null; a script ends with it.
int syntax_error(const parse_failure &failure, long line, const char *name) {
  long running_line = shell.line;
  shell.line = line + failure.line;
  if (name != nullptr)
    report_error("%s: syntax error: %s", name, failure.message);
  else
    report_error("syntax error: %s", failure.message);
  shell.line = running_line;
  if (!shell.interactive)
    shell.exit_requested = true;
  return 2;
}

// Runs `parsed`, text that began on `line`, as part of the command that runs it: a break,
// continue or return in it goes on out of it, and definitions hold its tree. Gives it back, and
// returns its status; *interrupted when a command in it was interrupted.
int run_parsed(list *parsed, long line, bool *interrupted) {
  int status = 0;
  *interrupted = false;
  if (!list_empty(parsed)) {
    list *outer = tree_running();
    long outer_line = tree_first_line(), running_line = shell.line;
    tree_hold(parsed);
    tree_set_running(parsed, line);
    shell.line = line;
    status = run_list(parsed, interrupted);
    tree_set_running(outer, outer_line);
    shell.line = running_line;
  }
  tree_release(parsed);
  return status;
}

// Runs `text` as a script file is run: a command at a time, each parsed only once the ones before
// it ran, so that an alias defined on one line is read on the next and a syntax error stops the
// text where it is. Its lines count from `first_line`; a syntax error names `name` when given. The
// status of the last command run; 2 after a syntax error.
int run_by_commands(const char *text, size_t length, long first_line, const char *name) {
  long line = first_line; // the line the unfinished command begins on
  long lines_read = 0;
  size_t start = 0, next = 0;
  bool open_compound = false;
  int status = 0;
  while (start < length) {
    const char *newline = static_cast<const char *>(memchr(text + next, '\n', length - next));
    size_t end = newline != nullptr ? newline - text + 1 : length;
    bool last = end == length;
    size_t read_from = next;
    next = end;
    lines_read++;
    if (open_compound && !last && !parse_line_may_close(text + read_from, end - read_from))
      continue;
    parse_failure failure;
    list *parsed = last ? parse_last_text(text + start, end - start, &failure)
                        : parse_line(text + start, end - start, &failure);
    if (parsed == nullptr && !last && parse_unfinished(failure)) {
      open_compound = failure.code == PARSE_OPEN_COMPOUND;
      continue;
    }
    if (parsed == nullptr)
      return syntax_error(failure, line, name);
    bool interrupted;
    status = run_parsed(parsed, line, &interrupted);
    if (interrupted || shell.exit_requested || shell.unwind != unwinding::none)
      break;
    start = end;
    open_compound = false;
    line = first_line + lines_read;
  }
  return status;
}

} // namespace

int run_text(const char *text, size_t length, bool *interrupted) {
  bool was_interrupted = false;
  if (interrupted == nullptr)
    interrupted = &was_interrupted;
  *interrupted = false;
  parse_failure failure;
  list *parsed = parse_line(text, length, &failure);
  if (parsed == nullptr)
    return syntax_error(failure, shell.line, nullptr);
  return run_parsed(parsed, shell.line, interrupted);
}

int eval_builtin(char **argv) {
  std::string text;
  for (char **arg = argv + 1; *arg != nullptr; arg++)
    text.append(arg == argv + 1 ? "" : " ").append(*arg);
  if (text.empty())
    return 0;
  return run_by_commands(text.data(), text.size(), shell.line, argv[0]);
}

int dot_builtin(char **argv) {
  if (argv[1] == nullptr) {
    report_error("%s: filename argument required", argv[0]);
    return special_builtin_failed(2);
  }
  std::string path, text;
  if (!find_script(argv[1], &path)) {
    report_error("%s: %s: not found", argv[0], argv[1]);
    return special_builtin_failed(2);
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  bool read = fd >= 0 && read_all(fd, &text);
  int error = errno;
  if (fd >= 0)
    close(fd);
  if (!read) {
    report_error("%s: %s: %s", argv[0], argv[1], strerror(error));
    return special_builtin_failed(2);
  }
  if (text.empty())
    return 0;
  const char *outer_file = shell.dot_file;
  shell.dot_file = argv[1];
  int status = run_by_commands(text.data(), text.size(), 1, nullptr);
  shell.dot_file = outer_file;
  if (shell.unwind == unwinding::returning) { // return ends the script it is in, with its status
    shell.unwind = unwinding::none;
    status = shell.returned;
  }
  return status;
}
