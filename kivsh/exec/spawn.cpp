#include "exec/spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "exec/jobs.h"
#include "reader.h"
#include "signal_exit.h"
#include "vars.h"

namespace {

// The attributes of every start: an empty signal mask, and SIGINT and SIGQUIT by default unless
// the command is to ignore them.
const posix_spawnattr_t *attributes(bool background) {
  static posix_spawnattr_t with_defaults, keeping;
  static bool ready;
  if (!ready) {
    sigset_t none, keyboard;
    sigemptyset(&none);
    sigemptyset(&keyboard);
    sigaddset(&keyboard, SIGINT);
    sigaddset(&keyboard, SIGQUIT);
    for (posix_spawnattr_t *a : {&with_defaults, &keeping}) {
      posix_spawnattr_init(a);
      posix_spawnattr_setsigmask(a, &none);
    }
    posix_spawnattr_setsigdefault(&with_defaults, &keyboard);
    posix_spawnattr_setflags(&with_defaults, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setflags(&keeping, POSIX_SPAWN_SETSIGMASK);
    ready = true;
  }
  return !background && jobs_keyboard_defaults() ? &with_defaults : &keeping;
}

// Where `name` is on PATH: the first executable regular file; else *error says why none is
// (ENOENT, or EACCES when one was found that cannot be run).
bool search_path(const char *name, std::string *path, int *error) {
  const char *dirs = var_get("PATH");
  if (dirs == nullptr)
    dirs = "/usr/local/bin:/usr/bin:/bin";
  *error = ENOENT;
  for (const char *dir = dirs;; dir++) {
    const char *end = strchrnul(dir, ':');
    path->assign(dir, end - dir);
    if (path->empty())
      path->assign(".");
    path->append("/").append(name);
    struct stat file;
    int found = stat(path->c_str(), &file);
    if (found == 0 && S_ISREG(file.st_mode)) {
      if (access(path->c_str(), X_OK) == 0)
        return true;
      *error = EACCES;
    } else if (found != 0 && errno == ENAMETOOLONG) {
      *error = ENAMETOOLONG;
    }
    if (*end == '\0')
      return false;
    dir = end;
  }
}

posix_spawn_file_actions_t *file_actions(const redirect_plan &plan,
                                         posix_spawn_file_actions_t *actions) {
  if (plan.actions.empty())
    return nullptr;
  posix_spawn_file_actions_init(actions);
  for (const fd_action &step : plan.actions) {
    if (step.from >= 0)
      posix_spawn_file_actions_adddup2(actions, step.from, step.fd);
    else
      posix_spawn_file_actions_addclose(actions, step.fd);
  }
  return actions;
}

// A file the system cannot execute, run as sh runs it: as a script of the system's shell.
int spawn_as_script(pid_t *pid, const char *path, char **argv, char *const *environment,
                    posix_spawn_file_actions_t *actions, bool background) {
  std::vector<char *> script_argv = {const_cast<char *>("sh"), const_cast<char *>(path)};
  for (char **arg = argv + 1; *arg != nullptr; arg++)
    script_argv.push_back(*arg);
  script_argv.push_back(nullptr);
  return posix_spawn(pid, "/bin/sh", actions, attributes(background), script_argv.data(),
                     environment);
}

void report_failure(const char *name, int error, bool searched) {
  if (error == ENOENT && searched)
    fprintf(stderr, "kivsh: %s: command not found\n", name);
  else
    fprintf(stderr, "kivsh: %s: %s\n", name, strerror(error));
}

} // namespace

pid_t spawn_program(char **argv, char *const *environment, const redirect_plan &plan,
                    bool background, int *status) {
  const char *name = argv[0];
  bool searched = strchr(name, '/') == nullptr;
  std::string found;
  int error = 0;
  if (searched && !search_path(name, &found, &error)) {
    report_failure(name, error, true);
    *status = error == EACCES ? 126 : 127;
    return -1;
  }
  const char *path = searched ? found.c_str() : name;
  reader_release_input();
  posix_spawn_file_actions_t storage;
  posix_spawn_file_actions_t *actions = file_actions(plan, &storage);
  pid_t pid;
  error = posix_spawn(&pid, path, actions, attributes(background), argv, environment);
  if (error == ENOEXEC)
    error = spawn_as_script(&pid, path, argv, environment, actions, background);
  if (actions != nullptr)
    posix_spawn_file_actions_destroy(actions);
  if (error == 0)
    return pid;
  struct stat file;
  if (error == EACCES && stat(path, &file) == 0 && S_ISDIR(file.st_mode))
    error = EISDIR; // what execve calls a lack of permission
  report_failure(name, error, false);
  *status = error == ENOENT || error == ENAMETOOLONG ? 127 : 126;
  return -1;
}

pid_t fork_shell() {
  fflush(stdout);
  reader_release_input();
  pid_t pid = fork();
  if (pid < 0)
    fprintf(stderr, "kivsh: fork: %s\n", strerror(errno));
  else if (pid == 0)
    jobs_forget();
  return pid;
}

void move_descriptor(int from, int to) {
  if (from == to) {
    fcntl(to, F_SETFD, 0);
    return;
  }
  dup2(from, to);
  close(from);
}

void finish_child(int status, bool interrupted) {
  if (interrupted)
    exit_as_killed_by(SIGINT);
  fflush(stdout);
  _exit(status);
}
