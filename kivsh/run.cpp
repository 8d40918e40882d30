#include "run.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "kiv_plugin.h"
#include "reader.h"

namespace {

std::vector<char *> argv_of(list *words) {
  std::vector<char *> argv;
  for (list_elem *e = list_begin(words); e != list_end(words); e = list_next(e))
    argv.push_back(reinterpret_cast<kiv_word *>(e)->text);
  argv.push_back(nullptr);
  return argv;
}

// exit [N]: N modulo 256, or the last status without N.
run_result exit_builtin(char **args, int last_status) {
  if (args[0] == nullptr)
    return {last_status, true};
  char *end;
  errno = 0;
  long n = strtol(args[0], &end, 10);
  if (errno != 0 || end == args[0] || *end != '\0' || n < INT_MIN || n > INT_MAX) {
    fprintf(stderr, "kivsh: exit: %s: numeric argument required\n", args[0]);
    return {2, true};
  }
  if (args[1] != nullptr) {
    fputs("kivsh: exit: too many arguments\n", stderr);
    return {1, false};
  }
  return {static_cast<int>(static_cast<unsigned long>(n) & 0xff), true};
}

// cd [DIR]: to DIR, or to HOME without one.
run_result cd_builtin(char **args) {
  const char *dir = args[0];
  if (dir != nullptr && args[1] != nullptr) {
    fputs("kivsh: cd: too many arguments\n", stderr);
    return {1, false};
  }
  if (dir == nullptr && (dir = getenv("HOME")) == nullptr) {
    fputs("kivsh: cd: HOME not set\n", stderr);
    return {1, false};
  }
  if (chdir(dir) != 0) {
    fprintf(stderr, "kivsh: cd: %s: %s\n", dir, strerror(errno));
    return {1, false};
  }
  return {0, false};
}

// In the forked child: default signal handling, then the program; never returns.
[[noreturn]] void exec_child(char **argv) {
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execvp(argv[0], argv);
  int error = errno;
  bool has_folder = strchr(argv[0], '/') != nullptr;
  struct stat status;
  if (error == EACCES && has_folder && stat(argv[0], &status) == 0 && S_ISDIR(status.st_mode))
    error = EISDIR; // what execve calls a lack of permission
  if (error == ENOENT && !has_folder)
    fprintf(stderr, "kivsh: %s: command not found\n", argv[0]);
  else
    fprintf(stderr, "kivsh: %s: %s\n", argv[0], strerror(error));
  _exit(error == ENOENT ? 127 : 126);
}

// Forks, runs argv in the child and waits. The shell ignores keyboard interrupts meanwhile, so
// that they reach the command alone. Ctrl-Z stops the shell along with the command, as it stops
// any program without job control; a command that stops while the shell runs on (nothing could
// continue them both) is continued at once, or the shell would wait for it for ever.
run_result run_program(char **argv) {
  fflush(stdout);
  reader_release_input();
  struct sigaction ignore = {}, saved_int, saved_quit;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &saved_int);
  sigaction(SIGQUIT, &ignore, &saved_quit);
  run_result result = {126, false};
  pid_t child = fork();
  if (child == 0)
    exec_child(argv);
  if (child < 0) {
    fprintf(stderr, "kivsh: fork: %s\n", strerror(errno));
  } else {
    int wait_status;
    pid_t waited;
    for (;;) {
      waited = waitpid(child, &wait_status, WUNTRACED);
      if (waited == child && WIFSTOPPED(wait_status))
        kill(child, SIGCONT);
      else if (waited == child || errno != EINTR)
        break;
    }
    if (waited == child) {
      result.interrupted = WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGINT;
      result.status =
          WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    }
  }
  sigaction(SIGINT, &saved_int, nullptr);
  sigaction(SIGQUIT, &saved_quit, nullptr);
  return result;
}

} // namespace

const char *const builtin_names[] = {"cd", "exit", nullptr};

run_result run_words(list *words, int last_status) {
  std::vector<char *> argv = argv_of(words);
  if (strcmp(argv[0], "exit") == 0)
    return exit_builtin(&argv[1], last_status);
  if (strcmp(argv[0], "cd") == 0)
    return cd_builtin(&argv[1]);
  return run_program(argv.data());
}
