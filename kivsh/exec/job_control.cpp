#include "exec/job_control.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "private_descriptor.h"

namespace {

const int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

bool on;
int terminal = -1; // kivsh's own descriptor of the terminal, off 0-9
pid_t shell_group, original_group;
struct termios shell_modes;

void set_action(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

} // namespace

void job_control_start() {
  // Ctrl-Z at the prompt does nothing, job control or not.
  set_action(SIGTSTP, SIG_IGN);
  int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, kFirstPrivateDescriptor);
  if (fd < 0)
    return;
  // Started in the background, kivsh stops until the shell that started it gives it the terminal;
  // in a group that no shell could continue, stopping would change nothing, and kivsh gives up.
  struct sigaction entry_ttin;
  sigaction(SIGTTIN, nullptr, &entry_ttin);
  pid_t foreground;
  for (int tries = 0; (foreground = tcgetpgrp(fd)) >= 0 && foreground != getpgrp(); tries++) {
    if (tries == 100) {
      foreground = -1;
      break;
    }
    set_action(SIGTTIN, SIG_DFL);
    kill(0, SIGTTIN);
  }
  original_group = getpgrp();
  shell_group = getpid();
  if (foreground < 0 || (original_group != shell_group && setpgid(0, 0) != 0)) {
    close(fd);
    sigaction(SIGTTIN, &entry_ttin, nullptr);
    return;
  }
  set_action(SIGTTIN, SIG_IGN);
  set_action(SIGTTOU, SIG_IGN);
  tcsetpgrp(fd, shell_group);
  tcgetattr(fd, &shell_modes);
  terminal = fd;
  on = true;
}

bool job_control_on() {
  return on;
}

void job_control_set(bool wanted) {
  if (wanted && !on && terminal < 0)
    shell_group = original_group = getpgrp();
  on = wanted;
}

void job_control_stop() {
  if (!on || original_group == shell_group)
    return;
  tcsetpgrp(terminal, original_group);
  setpgid(0, original_group);
}

void job_control_forget() {
  on = false;
  terminal = -1; // the shell's, not the child's to hand out
}

bool job_control_groups(bool foreground) {
  return on && (!foreground || terminal >= 0);
}

job_place job_place_in(pid_t group, bool foreground) {
  if (!job_control_groups(foreground))
    return {-1, false, -1};
  return {group, foreground, terminal};
}

void job_enter(const job_place &place) {
  setpgid(0, place.group);
  if (place.foreground && place.group == 0 && place.terminal >= 0)
    tcsetpgrp(place.terminal, getpid());
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  for (int signal : kStopSignals)
    sigaction(signal, &default_action, nullptr);
}

pid_t job_entered(pid_t pid, const job_place &place) {
  if (place.group < 0)
    return place.group;
  // Done in the child too; whichever comes first, the group exists before anything waits on it.
  pid_t group = place.group != 0 ? place.group : pid;
  setpgid(pid, group);
  if (place.group == 0 && place.foreground && terminal >= 0)
    tcsetpgrp(terminal, pid);
  return group;
}

void terminal_give(pid_t group, const struct termios *modes) {
  if (terminal < 0)
    return;
  if (modes != nullptr)
    tcsetattr(terminal, TCSADRAIN, modes);
  tcsetpgrp(terminal, group);
}

void terminal_take(bool restore_modes) {
  if (terminal < 0)
    return;
  tcsetpgrp(terminal, shell_group);
  if (restore_modes)
    tcsetattr(terminal, TCSADRAIN, &shell_modes);
  else
    tcgetattr(terminal, &shell_modes);
}

bool terminal_modes(struct termios *modes) {
  return tcgetattr(terminal, modes) == 0;
}
