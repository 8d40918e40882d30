#include "reader.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <unistd.h>

#include <readline/readline.h>

#include "script_reader.h"

namespace {

const char *terminal_prompt; // null when standard input is not a terminal

volatile sig_atomic_t interrupted;

void on_interrupt(int) {
  interrupted = 1;
}

// The line readline has delivered, and whether it has.
char *delivered;
bool has_delivered;

void on_line(char *line) {
  delivered = line;
  has_delivered = true;
  rl_callback_handler_remove();
}

// Ctrl-C: drops what was typed and starts a fresh prompt on a new line.
void abandon_line() {
  rl_free_line_state();
  rl_callback_sigcleanup();
  rl_echo_signal_char(SIGINT);
  rl_callback_handler_remove();
  fputc('\n', rl_outstream ? rl_outstream : stdout);
  rl_callback_handler_install(terminal_prompt, on_line);
}

// Reads a line through readline's callback interface. SIGINT stays blocked but for the wait in
// pselect, so it is seen there and only there.
char *read_terminal_line(size_t *length) {
  sigset_t blocked, waiting;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigprocmask(SIG_BLOCK, &blocked, &waiting);
  sigdelset(&waiting, SIGINT);

  has_delivered = false;
  rl_callback_handler_install(terminal_prompt, on_line);
  while (!has_delivered) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    int ready = pselect(STDIN_FILENO + 1, &readable, nullptr, nullptr, nullptr, &waiting);
    if (ready < 0 && errno == EINTR) {
      if (interrupted) {
        interrupted = 0;
        abandon_line();
      }
      continue;
    }
    if (ready < 0) {
      rl_callback_handler_remove();
      delivered = nullptr;
      break;
    }
    rl_callback_read_char();
  }
  *length = delivered ? strlen(delivered) : 0;
  return delivered;
}

script_reader script; // standard input when it is not a terminal
bool script_failed;

char *read_script_line(size_t *length) {
  char *line = script_read_line(&script, length);
  if (line == nullptr && script.error != 0) {
    fprintf(stderr, "kivsh: read error: %s\n", strerror(script.error));
    script_failed = true;
  }
  return line;
}

} // namespace

void reader_start(const char *prompt) {
  if (!isatty(STDIN_FILENO)) {
    // A closed standard input is an empty script, as sh takes it; /dev/null in its place also
    // keeps the descriptors opened later off 0, where commands would take them for their input.
    if (fcntl(STDIN_FILENO, F_GETFD) < 0 && errno == EBADF)
      open("/dev/null", O_RDONLY);
    script_open(&script, STDIN_FILENO);
    return;
  }
  terminal_prompt = prompt;
  rl_readline_name = "kivsh";
  rl_catch_signals = 0; // kivsh handles Ctrl-C itself, see read_terminal_line
  struct sigaction interrupt = {};
  interrupt.sa_handler = on_interrupt;
  sigemptyset(&interrupt.sa_mask);
  sigaction(SIGINT, &interrupt, nullptr);
  signal(SIGQUIT, SIG_IGN);
}

char *read_line(size_t *length) {
  return terminal_prompt ? read_terminal_line(length) : read_script_line(length);
}

void reader_release_input() {
  if (!terminal_prompt)
    script_release(&script);
}

bool reader_failed() {
  return script_failed;
}
