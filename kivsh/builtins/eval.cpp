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

int run_text(const char *text, size_t length, bool *interrupted) {
  bool was_interrupted = false;
  if (interrupted != nullptr)
    *interrupted = false;
  parse_failure failure;
  list *parsed = parse_line(text, length, &failure);
  if (parsed == nullptr) {
    long line = shell.line;
    shell.line += failure.line;
    report_error("syntax error: %s", failure.message);
    shell.line = line;
    if (!shell.interactive)
      shell.exit_requested = true;
    return 2;
  }
  int status = 0;
  if (!list_empty(parsed)) {
    // Run as part of the command that runs it: a break, continue or return in the text goes on
    // out of it, and definitions hold the text's tree.
    list *outer = tree_running();
    long outer_line = tree_first_line(), line = shell.line;
    tree_hold(parsed);
    tree_set_running(parsed, line);
    status = run_list(parsed, &was_interrupted);
    if (interrupted != nullptr)
      *interrupted = was_interrupted;
    tree_set_running(outer, outer_line);
    shell.line = line;
  }
  tree_release(parsed);
  return status;
}

int eval_builtin(char **argv) {
  std::string text;
  for (char **arg = argv + 1; *arg != nullptr; arg++)
    text.append(arg == argv + 1 ? "" : " ").append(*arg);
  if (text.empty())
    return 0;
  return run_text(text.data(), text.size());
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
  int status = run_text(text.data(), text.size());
  if (shell.unwind == unwinding::returning) { // return ends the script it is in, with its status
    shell.unwind = unwinding::none;
    status = shell.returned;
  }
  return status;
}
