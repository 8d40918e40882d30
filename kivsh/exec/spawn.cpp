#include "exec/spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "error.h"
#include "exec/in_shell.h"
#include "exec/job_control.h"
#include "exec/job_launch.h"
#include "exec/job_table.h"
#include "exec/remembered_paths.h"
#include "shell.h"
#include "signal_exit.h"
#include "signals.h"
#include "traps.h"
#include "vars.h"

namespace {

// _exit, bound when kivsh loads: called by name, it would be looked up on its first call, which
// comes in each child anew (the shell itself never calls it), touching the loader's pages.
void (*volatile exit_now)(int) = _exit;

// Whether a program started with `background` as given takes the default action of `signal`,
// which kivsh catches or ignores for itself alone: SIGXFSZ always, the keyboard's SIGINT and
// SIGQUIT in the foreground of a terminal session; unless kivsh came with it ignored or a trap
// ignores it.
bool takes_default(int signal, bool background) {
  return !ignored_at_entry(signal) && !trap_ignores(signal) &&
         (signal == SIGXFSZ || (!background && jobs_keyboard_defaults()));
}

// Starts the program at `path` in a vfork child: the place in a job's process group, the steps of
// `plan`, SIGINT, SIGQUIT and SIGXFSZ by default as takes_default says, an empty signal mask,
// then execve. The child shares
// the shell's memory until it executes, so it only makes system calls, and leaves the errno of a
// failure where the shell reads it. No signal is caught by the shell while commands start, so none
// can run a handler in the child. Returns the pid, or -1 with the errno in *error.
pid_t start_process(const char *path, char **argv, char *const *environment,
                    const redirect_plan &plan, bool background, int *error) {
  bool interrupt_default = takes_default(SIGINT, background);
  bool quit_default = takes_default(SIGQUIT, background);
  bool file_size_default = takes_default(SIGXFSZ, background);
  job_place place = job_next_place();
  volatile int child_error = 0;
  pid_t pid = vfork();
  if (pid == 0) {
    if (place.group >= 0)
      job_enter(place);
    for (const fd_action &step : plan.actions) {
      int done = step.from < 0 ? close(step.fd) : dup2(step.from, step.fd);
      if (done < 0 && step.from >= 0) {
        child_error = errno;
        _exit(127);
      }
    }
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    if (interrupt_default)
      sigaction(SIGINT, &default_action, nullptr);
    if (quit_default)
      sigaction(SIGQUIT, &default_action, nullptr);
    if (file_size_default)
      sigaction(SIGXFSZ, &default_action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(path, argv, environment);
    child_error = errno;
    _exit(127);
  }
  if (pid < 0) {
    *error = errno;
    return -1;
  }
  if (child_error != 0) {
    int status;
    waitpid(pid, &status, 0);
    *error = child_error;
    return -1;
  }
  job_started(pid);
  return pid;
}

// A file the system cannot execute, run as sh runs it: as a script of the system's shell.
pid_t start_as_script(const char *path, char **argv, char *const *environment,
                      const redirect_plan &plan, bool background, int *error) {
  std::vector<char *> script_argv = {const_cast<char *>("sh"), const_cast<char *>(path)};
  for (char **arg = argv + 1; *arg != nullptr; arg++)
    script_argv.push_back(*arg);
  script_argv.push_back(nullptr);
  return start_process("/bin/sh", script_argv.data(), environment, plan, background, error);
}

void report_failure(const char *name, int error, bool searched) {
  if (error == ENOENT && searched)
    report_error("%s: command not found", name);
  else
    report_error("%s: %s", name, strerror(error));
}

// Reports why `name` cannot run where the command's own standard error goes: in the shell, its
// descriptors set up by `plan` for the report and given back after it; for a background command,
// in a process of the job that then ends with `status`, so that it has a pid for $! and a status
// for wait. Returns that process's pid, or -1 with *status set.
pid_t fail_to_start(const char *name, int error, bool searched, const redirect_plan &plan,
                    bool background, int status, int *result) {
  *result = status;
  if (background) {
    shell_before_fork();
    job_place place = job_next_place();
    pid_t pid = fork();
    if (pid == 0) {
      if (place.group >= 0)
        job_enter(place);
      for (const fd_action &step : plan.actions)
        step.from < 0 ? close(step.fd) : dup2(step.from, step.fd);
      report_failure(name, error, searched);
      _exit(status);
    }
    if (pid > 0) {
      job_started(pid);
      return pid;
    }
  }
  std::vector<saved_fd> saved;
  redirect_apply(plan, &saved);
  report_failure(name, error, searched);
  redirect_restore(&saved);
  return -1;
}

// The shell's own signal dispositions given up for a program that takes its place, as
// start_process gives them to a program in the foreground.
void reset_signals_for_program() {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  for (int signal : {SIGINT, SIGQUIT, SIGXFSZ})
    if (takes_default(signal, false))
      sigaction(signal, &default_action, nullptr);
  if (job_control_on())
    for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU})
      sigaction(signal, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In a child of a terminal session, Ctrl-C and Ctrl-\ by default, as for the session's programs:
// the session catches or ignores them for itself alone. An ignore kivsh came with or a trap's
// stays.
void keyboard_defaults_in_child() {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  for (int signal : {SIGINT, SIGQUIT})
    if (takes_default(signal, false))
      sigaction(signal, &default_action, nullptr);
}

} // namespace

pid_t spawn_program(char **argv, char *const *environment, const char *search,
                    const redirect_plan &plan, bool background, int *status) {
  const char *name = argv[0];
  bool searched = strchr(name, '/') == nullptr;
  std::string found;
  int error = 0;
  if (searched && !locate_program(name, search, &found, &error))
    return fail_to_start(name, error, true, plan, background, error == EACCES ? 126 : 127, status);
  const char *path = searched ? found.c_str() : name;
  shell_before_fork();
  pid_t pid = start_process(path, argv, environment, plan, background, &error);
  if (pid < 0 && error == ENOEXEC)
    pid = start_as_script(path, argv, environment, plan, background, &error);
  if (pid > 0)
    return pid;
  struct stat file;
  if (error == EACCES && stat(path, &file) == 0 && S_ISDIR(file.st_mode))
    error = EISDIR; // what execve calls a lack of permission
  return fail_to_start(name, error, false, plan, background,
                       error == ENOENT || error == ENAMETOOLONG ? 127 : 126, status);
}

bool find_program(const char *name, const char *dirs, std::string *path, int *error) {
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

int exec_program(char **argv, char *const *environment) {
  const char *name = argv[0];
  bool searched = strchr(name, '/') == nullptr;
  std::string found;
  int error = 0;
  if (searched && !locate_program(name, var_get("PATH"), &found, &error)) {
    report_failure(name, error, true);
    return error == EACCES ? 126 : 127;
  }
  const char *path = searched ? found.c_str() : name;
  shell_before_fork();
  reset_signals_for_program();
  execve(path, argv, environment);
  error = errno;
  if (error == ENOEXEC) {
    std::vector<char *> script_argv = {const_cast<char *>("sh"), const_cast<char *>(path)};
    for (char **arg = argv + 1; *arg != nullptr; arg++)
      script_argv.push_back(*arg);
    script_argv.push_back(nullptr);
    execve("/bin/sh", script_argv.data(), environment);
    error = errno;
  }
  report_failure(name, error, false);
  return error == ENOENT || error == ENAMETOOLONG ? 127 : 126;
}

// Flushing an empty stream still writes to its lock, a page each child and the shell after each
// fork would copy.
void flush_pending() {
  if (__fpending(stdout) != 0)
    fflush(stdout);
}

pid_t fork_shell(bool in_job) {
  flush_pending();
  job_reap_own(); // the child's `jobs` shows the table as it is now
  shell_before_fork();
  job_place place = in_job ? job_next_place() : job_place{-1, false, -1};
  pid_t pid = fork();
  if (pid < 0) {
    report_error("fork: %s", strerror(errno));
  } else if (pid == 0) {
    if (place.group >= 0)
      job_enter(place);
    jobs_in_child();
    in_shell_forget();
    traps_reset_in_subshell();
    keyboard_defaults_in_child();
    shell.loop_depth = 0; // a loop of the parent's is not the child's to break or continue
  } else if (in_job) {
    job_started(pid);
  }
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
  status = traps_run_exit(status); // one the child set itself: those of the shell were reset
  flush_pending();
  exit_now(status);
  __builtin_unreachable();
}
