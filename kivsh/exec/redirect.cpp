#include "exec/redirect.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <sys/mman.h>

#include "error.h"
#include "expand.h"
#include "options.h"
#include "private_descriptor.h"
#include "syntax/tree.h"
#include "syntax/views.h"

namespace {

void report_bad_descriptor(const std::string &what) {
  report_error("%s: %s", what.c_str(), strerror(EBADF));
}

// The descriptors among 0-9 known to be open to the commands the shell runs (open, not
// close-on-exec), a bit each: set from the kernel's answer or by the shell's own dup2 onto one,
// cleared when the shell closes one or makes it close-on-exec. Only redirections close such a
// descriptor, so a set bit stays true and spares asking the kernel each time a builtin's
// redirection saves it.
unsigned open_to_commands_known;

void note_open_to_commands(int fd, bool open) {
  if (fd >= kFirstPrivateDescriptor)
    return;
  if (open)
    open_to_commands_known |= 1u << fd;
  else
    open_to_commands_known &= ~(1u << fd);
}

// Whether `fd` is open to the commands the shell runs. The shell's own descriptors are
// close-on-exec and count as closed, as they are for the programs it starts.
bool open_to_commands(int fd) {
  if (fd < kFirstPrivateDescriptor && (open_to_commands_known >> fd & 1))
    return true;
  int flags = fcntl(fd, F_GETFD);
  bool open = flags >= 0 && !(flags & FD_CLOEXEC);
  if (open)
    note_open_to_commands(fd, true);
  return open;
}

// Whether a command would find `fd` open once the steps so far are done.
bool is_open(const redirect_plan &plan, int fd) {
  for (auto step = plan.actions.rbegin(); step != plan.actions.rend(); ++step)
    if (step->fd == fd)
      return step->from >= 0;
  return open_to_commands(fd);
}

bool is_usable_number(int fd) {
  static const long limit = sysconf(_SC_OPEN_MAX);
  return fd >= 0 && fd < limit;
}

// The descriptor a <& or >& target names, or -1 for '-'; -2 when it names none.
int descriptor_named(const std::string &target) {
  if (target == "-")
    return -1;
  if (target.empty() || target.size() > 9 ||
      !std::all_of(target.begin(), target.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -2;
  return atoi(target.c_str());
}

int open_flags(redirection_kind kind) {
  switch (kind) {
  case REDIRECT_INPUT:
    return O_RDONLY;
  case REDIRECT_APPEND:
    return O_WRONLY | O_CREAT | O_APPEND;
  default:
    return O_WRONLY | O_CREAT | O_TRUNC;
  }
}

// Moves `opened`, a descriptor of the shell's, off the ones scripts name and above `fd`, into the
// plan as what `fd` becomes. False after reporting why it cannot.
bool add_opened(int fd, int opened, const char *what, redirect_plan *plan) {
  if (opened < kFirstPrivateDescriptor || opened == fd) {
    int moved = fcntl(opened, F_DUPFD_CLOEXEC, std::max(kFirstPrivateDescriptor, fd + 1));
    close(opened);
    if (moved < 0) {
      report_error("%s: %s", what, strerror(errno));
      return false;
    }
    opened = moved;
  }
  plan->opened.push_back(opened);
  plan->actions.push_back({fd, opened});
  return true;
}

// What descriptor `fd` of the command is once the plan's first `steps` steps are done, as a
// descriptor of the shell's: a file the plan opened, or one of the shell's own; -1 when closed.
int shell_descriptor_for(const redirect_plan &plan, int fd, size_t steps) {
  for (size_t i = steps; i-- > 0;) {
    const fd_action &step = plan.actions[i];
    if (step.fd != fd)
      continue;
    if (step.from < 0 ||
        std::find(plan.opened.begin(), plan.opened.end(), step.from) != plan.opened.end())
      return step.from;
    return shell_descriptor_for(plan, step.from, i);
  }
  return fd;
}

// The path the shell opens for `target`: a name of one of the command's descriptors
// (/dev/fd/N, /dev/stdin, /dev/stdout, /dev/stderr) that an earlier step changed names that
// step's file, as it will when the command opens it; else `target`. Empty when the
// descriptor is closed by then.
std::string path_in_the_shell(const redirect_plan &plan, const std::string &target) {
  static const struct {
    const char *name;
    int fd;
  } kStandard[] = {{"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}};
  int fd = descriptor_named(target.compare(0, 8, "/dev/fd/") == 0 ? target.substr(8) : "");
  for (const auto &standard : kStandard)
    if (target == standard.name)
      fd = standard.fd;
  if (fd < 0)
    return target;
  int in_shell = shell_descriptor_for(plan, fd, plan.actions.size());
  if (in_shell == fd)
    return target;
  return in_shell < 0 ? "" : "/dev/fd/" + std::to_string(in_shell);
}

// Gives `fd` the file at `path`, opened with `flags`; `shown` names it in a report of failure.
bool open_as(int fd, const std::string &path, const std::string &shown, int flags,
             redirect_plan *plan) {
  int opened = path.empty() ? -1 : open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (opened < 0) {
    report_error("%s: %s", shown.c_str(), strerror(path.empty() ? EBADF : errno));
    return false;
  }
  return add_opened(fd, opened, shown.c_str(), plan);
}

// > under noclobber (set -C): a new file, or one that is not a regular file (a terminal,
// /dev/null), never an existing regular file truncated.
bool open_without_clobbering(int fd, const std::string &path, const std::string &target,
                             redirect_plan *plan) {
  struct stat file;
  if (path.empty() || stat(path.c_str(), &file) != 0)
    return open_as(fd, path, target, O_WRONLY | O_CREAT | O_EXCL, plan);
  if (S_ISREG(file.st_mode)) {
    report_error("%s: %s", target.c_str(), strerror(EEXIST));
    return false;
  }
  return open_as(fd, path, target, O_WRONLY, plan);
}

bool add_step(const redirection *r, const std::string &target, redirect_plan *plan) {
  if (!is_usable_number(r->fd)) {
    report_bad_descriptor(std::to_string(r->fd));
    return false;
  }
  if (r->kind == REDIRECT_OUTPUT && option_on(OPTION_NOCLOBBER))
    return open_without_clobbering(r->fd, path_in_the_shell(*plan, target), target, plan);
  if (r->kind != REDIRECT_DUP_INPUT && r->kind != REDIRECT_DUP_OUTPUT)
    return open_as(r->fd, path_in_the_shell(*plan, target), target, open_flags(r->kind), plan);
  int from = descriptor_named(target);
  if (from == -2 || (from >= 0 && !is_open(*plan, from))) {
    report_bad_descriptor(target);
    return false;
  }
  if (from != r->fd)
    plan->actions.push_back({r->fd, from});
  return true;
}

// Writes all of `text` to `fd`; false with errno set when it cannot.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t wrote = write(fd, text.data(), text.size());
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      return false;
    text.remove_prefix(wrote);
  }
  return true;
}

// Gives `fd` a here-document's `text` to read: a pipe that holds it whole when it fits, a file
// in memory otherwise, so that nothing has to write while the command reads.
bool add_here_document(int fd, std::string_view text, redirect_plan *plan) {
  if (!is_usable_number(fd)) {
    report_bad_descriptor(std::to_string(fd));
    return false;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    report_error("here-document: %s", strerror(errno));
    return false;
  }
  if (text.size() <= static_cast<size_t>(fcntl(ends[1], F_GETPIPE_SZ))) {
    bool written = write_all(ends[1], text);
    int error = errno;
    close(ends[1]);
    if (!written) {
      close(ends[0]);
      report_error("here-document: %s", strerror(error));
      return false;
    }
    return add_opened(fd, ends[0], "here-document", plan);
  }
  close(ends[0]);
  close(ends[1]);
  int file = memfd_create("kivsh here-document", MFD_CLOEXEC);
  if (file < 0 || !write_all(file, text) || lseek(file, 0, SEEK_SET) != 0) {
    report_error("here-document: %s", strerror(errno));
    if (file >= 0)
      close(file);
    return false;
  }
  return add_opened(fd, file, "here-document", plan);
}

} // namespace

bool redirect_open(int fd, const char *path, int flags, redirect_plan *plan) {
  return open_as(fd, path, path, flags, plan);
}

bool redirect_prepare(list *redirections, redirect_plan *plan) {
  for (const redirection &each : redirection_list(*redirections)) {
    const redirection *r = &each;
    std::string target;
    if (r->kind == REDIRECT_HERE) {
      if (r->literal
              ? !add_here_document(r->fd, r->body, plan)
              : !expand_here_document(r->body, &target) || !add_here_document(r->fd, target, plan))
        return false;
      continue;
    }
    if (!expand_redirection_target(r->target, &target) || !add_step(r, target, plan))
      return false;
  }
  return true;
}

void redirect_close(redirect_plan *plan) {
  for (int fd : plan->opened)
    close(fd);
  plan->opened.clear();
}

void redirect_apply(const redirect_plan &plan, std::vector<saved_fd> *saved) {
  for (const fd_action &step : plan.actions) {
    bool kept = std::any_of(saved->begin(), saved->end(),
                            [&](const saved_fd &s) { return s.fd == step.fd; });
    if (!kept) {
      int copy = fcntl(step.fd, F_DUPFD_CLOEXEC, kFirstPrivateDescriptor);
      saved->push_back({step.fd, copy, copy >= 0 && !open_to_commands(step.fd)});
    }
    if (step.from < 0) {
      close(step.fd);
      note_open_to_commands(step.fd, false);
    } else if (step.from != step.fd && dup2(step.from, step.fd) == step.fd) {
      note_open_to_commands(step.fd, true);
    }
  }
}

void redirect_restore(std::vector<saved_fd> *saved) {
  for (auto step = saved->rbegin(); step != saved->rend(); ++step) {
    if (step->copy >= 0) {
      dup3(step->copy, step->fd, step->close_on_exec ? O_CLOEXEC : 0);
      close(step->copy);
    } else {
      close(step->fd);
    }
    note_open_to_commands(step->fd, step->copy >= 0 && !step->close_on_exec);
  }
  saved->clear();
}

void redirect_keep(std::vector<saved_fd> *saved) {
  for (const saved_fd &step : *saved)
    if (step.copy >= 0)
      close(step.copy);
  saved->clear();
}
