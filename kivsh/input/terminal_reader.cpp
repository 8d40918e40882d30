#include "input/terminal_reader.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <deque>
#include <iterator>
#include <string>

#include "input/readline_link.h"

#include "error.h"
#include "input/complete.h"
#include "input/history_expand.h"
#include "input/match_listing.h"
#include "options.h"
#include "signal_exit.h"

namespace {

terminal_hooks callbacks;
const char *prompt_text; // the prompt of the line being read

// The lines of a paste that are still to be given, in order.
std::deque<std::string> pasted_lines;

// The signals kivsh answers at the prompt. They stay blocked while readline works and are let in
// only during the wait for a key, so each is answered where readline's state is whole. SIGTERM is
// none of them: an interactive shell outlives it. SIGCHLD is caught only so that the wait ends when
// a child does.
const int kPromptSignals[] = {SIGINT, SIGHUP, SIGWINCH, SIGCHLD};

volatile sig_atomic_t caught[NSIG];

void note_signal(int signal) {
  caught[signal] = 1;
}

// The signal mask of the waits for a key: the prompt signals let in.
sigset_t waiting;

// Waits until the terminal has a key or a prompt signal comes, as pselect returns.
int wait_for_key() {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(STDIN_FILENO, &readable);
  return pselect(STDIN_FILENO + 1, &readable, nullptr, nullptr, nullptr, &waiting);
}

// The next key typed while readline lists matches, or -1 once a Ctrl-C or a hangup has come or
// the input has ended; the signals caught are answered after the key that listed the matches. A
// resize is taken at once, so that what is listed next fits the window.
int key_for_listing() {
  for (;;) {
    int ready = wait_for_key();
    if (caught[SIGWINCH]) {
      caught[SIGWINCH] = 0;
      rl_reset_screen_size();
    }
    if (caught[SIGINT] || caught[SIGHUP] || (ready < 0 && errno != EINTR))
      return -1;
    if (ready <= 0)
      continue;
    unsigned char key;
    ssize_t got = read(STDIN_FILENO, &key, 1);
    if (got == 1)
      return key;
    if (got == 0 || errno != EINTR)
      return -1;
  }
}

// The user's terminal modes while readline holds the terminal for the first time, when the modes
// it found there were kivsh's own for the first prompt (see prompt_before_start).
struct termios users_modes;
bool holding_users_modes;

// Puts the user's modes back on the terminal if kivsh holds its own there.
void give_back_users_modes() {
  if (holding_users_modes)
    tcsetattr(STDIN_FILENO, TCSANOW, &users_modes);
  holding_users_modes = false;
}

// readline's settings for the prompt, and NOFLSH. A key the wait for input found must still be
// there when readline reads it: had Ctrl-C or Ctrl-Z thrown it away in between, readline would
// wait for another key with the prompt signals held back, and leave the signal unanswered until
// the user typed again. readline echoes what is typed as the user's modes have the terminal echo.
void prepare_terminal(int meta_flag) {
  rl_prep_terminal(meta_flag);
  if (holding_users_modes)
    rl_tty_set_echoing((users_modes.c_lflag & ECHO) != 0);
  struct termios settings;
  if (tcgetattr(fileno(rl_instream), &settings) == 0 && !(settings.c_lflag & NOFLSH)) {
    settings.c_lflag |= NOFLSH;
    tcsetattr(fileno(rl_instream), TCSANOW, &settings);
  }
}

// Gives the terminal back the modes readline found, or the user's if those were kivsh's own; the
// next time readline finds the user's.
void restore_terminal() {
  rl_deprep_terminal();
  give_back_users_modes();
}

// The line readline has delivered, and whether it has.
char *delivered;
bool has_delivered;

void on_line(char *line) {
  delivered = line;
  has_delivered = true;
  rl_callback_handler_remove();
}

// Ctrl-C: drops what was typed and starts a fresh prompt on a new line, asked anew (the line may
// have continued an unfinished command, which is dropped too).
void abandon_line() {
  rl_free_line_state();
  rl_callback_sigcleanup();
  rl_echo_signal_char(SIGINT);
  rl_callback_handler_remove();
  fputc('\n', rl_outstream);
  callbacks.on_interrupt();
  prompt_text = callbacks.prompt();
  rl_callback_handler_install(prompt_text, on_line);
}

// SIGHUP: leaves the terminal as readline found it, lets the shell answer, and ends as killed by
// the signal.
[[noreturn]] void end_by(int signal) {
  rl_callback_handler_remove();
  fputc('\n', rl_outstream);
  callbacks.on_end(signal);
  exit_as_killed_by(signal);
}

// Whether the end of input is the terminal hanging up rather than Ctrl-D: SIGHUP on its way, or
// the terminal gone.
bool hung_up() {
  sigset_t pending;
  struct pollfd terminal = {STDIN_FILENO, POLLIN, 0};
  return (sigpending(&pending) == 0 && sigismember(&pending, SIGHUP)) ||
         (poll(&terminal, 1, 0) > 0 && (terminal.revents & (POLLHUP | POLLERR)) != 0);
}

// Writes what the shell has to say of its children below the line being typed, if anything, and
// draws the prompt and the line again below it, the cursor where it was in the line.
void show_children_news() {
  std::string news = callbacks.children_changed();
  if (news.empty())
    return;
  int point = rl_point;
  rl_point = rl_end;
  rl_redisplay(); // the cursor after the line, which may take several rows
  fputc('\n', rl_outstream);
  fputs(news.c_str(), rl_outstream);
  rl_point = point;
  rl_on_new_line();
  rl_redisplay();
}

// Answers the prompt signals caught during the last wait.
void answer_signals() {
  if (caught[SIGHUP])
    end_by(SIGHUP);
  if (caught[SIGWINCH]) {
    caught[SIGWINCH] = 0;
    rl_resize_terminal();
  }
  if (caught[SIGINT]) {
    caught[SIGINT] = 0;
    abandon_line();
  }
  if (caught[SIGCHLD]) {
    caught[SIGCHLD] = 0;
    show_children_news();
  }
}

// Answers the prompt signals that came while they were held back, before any key is read: pselect
// lets them in only when it has to wait, and the keys typed after them may be waiting already (a
// Ctrl-C or a resize while readline starts, which then throws the keys typed before it away).
void answer_held_signals() {
  sigset_t held;
  sigprocmask(SIG_SETMASK, &waiting, &held);
  sigprocmask(SIG_SETMASK, &held, nullptr);
  answer_signals();
}

// Whether readline has started: until then it is not even loaded, and has read neither the
// terminal's description nor the key bindings.
bool readline_started;

// Loads readline, or ends kivsh with status 2 and the loader's reason below the prompt, if
// `drawn`, the terminal given back in the user's modes.
void load_readline(bool drawn) {
  std::string failure = readline_load_failure();
  if (failure.empty())
    return;
  give_back_users_modes();
  if (drawn)
    fputc('\n', stderr);
  report_error("%s", failure.c_str());
  exit(2);
}

// Sets readline up for kivsh's prompt and starts it, which then takes the prompt as drawn when
// `drawn`.
void start_readline(bool drawn) {
  load_readline(drawn);
  rl_readline_name = "kivsh";
  rl_instream = stdin;
  rl_outstream = stderr;
  rl_catch_signals = 0; // kivsh answers them itself, see read_edited_line
  rl_catch_sigwinch = 0;
  // A recalled entry edited and left is given back as recorded once a line is accepted, so that
  // the history holds only what the plugins recorded.
  rl_variable_bind("revert-all-at-newline", "on");
  rl_prep_term_function = prepare_terminal;
  rl_deprep_term_function = restore_terminal;
  complete_commands_and_files();
  list_matches_a_screen_at_a_time(key_for_listing);
  if (drawn)
    rl_initialize();
  rl_already_prompted = drawn;
  readline_started = true;
}

// Whether readline draws `prompt` byte for byte as written: printable ASCII within one row of the
// terminal (taken as 80 columns wide when it tells none), no part of it marked as invisible.
bool drawn_as_written(const char *prompt) {
  struct winsize window;
  size_t columns =
      ioctl(STDIN_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 ? window.ws_col : 80;
  size_t length = 0;
  for (; prompt[length] != '\0'; length++)
    if (prompt[length] < ' ' || prompt[length] > '~')
      return false;
  return length + 1 < columns;
}

// Draws the first prompt before readline is loaded and started (terminal description, key maps,
// inputrc); false when readline is to draw it. From the prompt on the terminal neither echoes
// keys, which readline then shows again, nor edits lines, until readline gives it back after the
// line: a Ctrl-D typed at the prompt must reach readline as the key it is.
bool prompt_before_start(const char *prompt) {
  int terminal = STDIN_FILENO;
  if (!drawn_as_written(prompt) || tcgetattr(terminal, &users_modes) != 0)
    return false;
  struct termios keys_as_typed = users_modes;
  keys_as_typed.c_lflag &= ~(ECHO | ICANON);
  keys_as_typed.c_cc[VMIN] = 1;
  keys_as_typed.c_cc[VTIME] = 0;
  holding_users_modes = tcsetattr(terminal, TCSANOW, &keys_as_typed) == 0;
  fputs(prompt, stderr);
  fflush(stderr);
  return true;
}

// Feeds readline the keys typed until it delivers a line, answering the prompt signals between
// keys. Null at the end of input.
char *read_edited_line() {
  sigset_t prompt_signals, outside;
  sigemptyset(&prompt_signals);
  for (int signal : kPromptSignals)
    sigaddset(&prompt_signals, signal);
  sigprocmask(SIG_BLOCK, &prompt_signals, &outside);
  waiting = outside;
  struct sigaction note = {}, saved[std::size(kPromptSignals)];
  note.sa_handler = note_signal;
  note.sa_mask = prompt_signals;
  for (size_t i = 0; i < std::size(kPromptSignals); i++) {
    caught[kPromptSignals[i]] = 0;
    sigaction(kPromptSignals[i], &note, &saved[i]);
    // What whoever started kivsh ignores (nohup, say) stays ignored; SIGINT kivsh ignores itself.
    if (saved[i].sa_handler == SIG_IGN && kPromptSignals[i] != SIGINT)
      sigaction(kPromptSignals[i], &saved[i], nullptr);
    sigdelset(&waiting, kPromptSignals[i]);
  }

  has_delivered = false;
  prompt_text = callbacks.prompt();
  if (readline_started)
    rl_reset_screen_size(); // the window may have changed while a command ran
  else
    start_readline(prompt_before_start(prompt_text));
  rl_eof_found = 0; // a Ctrl-D kivsh refused would have readline end the next line twice
  rl_callback_handler_install(prompt_text, on_line);
  rl_already_prompted = 0;
  answer_held_signals();
  if (callbacks.first_prompt_shown != nullptr) {
    bool wrote = callbacks.first_prompt_shown();
    callbacks.first_prompt_shown = nullptr;
    if (wrote) {
      rl_on_new_line();
      rl_redisplay();
    }
  }
  show_children_news(); // a child that changed before SIGCHLD was caught
  while (!has_delivered) {
    int ready = wait_for_key();
    if (ready < 0 && errno != EINTR) {
      rl_callback_handler_remove();
      delivered = nullptr;
      break;
    }
    // A hangup makes the terminal readable, with nothing to read, as it comes.
    answer_signals();
    if (ready > 0) {
      rl_callback_read_char();
      answer_signals(); // those caught while matches were listed
    }
  }
  if (delivered == nullptr && hung_up())
    end_by(SIGHUP);

  for (size_t i = 0; i < std::size(kPromptSignals); i++)
    sigaction(kPromptSignals[i], &saved[i], nullptr);
  sigprocmask(SIG_SETMASK, &outside, nullptr);
  return delivered;
}

// Keeps the lines after the first newline of `line` for later and ends `line` at it.
void keep_pasted_lines(char *line) {
  char *newline = strchr(line, '\n');
  if (newline == nullptr)
    return;
  *newline = '\0';
  for (char *rest = newline + 1;; rest = newline + 1) {
    newline = strchr(rest, '\n');
    if (newline == nullptr) {
      pasted_lines.emplace_back(rest);
      return;
    }
    pasted_lines.emplace_back(rest, newline - rest);
  }
}

// What history expansion remembers from the lines typed before.
history_memory expansion_memory;

// What the next line continues of the command begun on the lines before it.
line_continues continued = CONTINUES_COMMAND;

// The quote history expansion begins the next line in.
open_quote continued_quote() {
  if (continued == CONTINUES_SINGLE_QUOTE)
    return open_quote::single;
  return continued == CONTINUES_DOUBLE_QUOTE ? open_quote::double_quoted : open_quote::none;
}

// The history list, where readline keeps it.
history_events listed_events() {
  history_events events;
  events.first = history_base;
  events.last = history_base + history_length - 1;
  events.text = [](long number) -> std::string_view {
    return history_list()[number - history_base]->line;
  };
  return events;
}

// Expands the history references of *line, which is then shown on standard error and replaced by
// the expanded line. False when nothing of it is to run: a reference that cannot be expanded
// (reported), or one with `:p`.
bool expand_references(char **line) {
  history_expansion expansion =
      expand_history(*line, listed_events(), &expansion_memory, continued_quote());
  if (expansion.result == expansion_result::unchanged)
    return true;
  if (expansion.result == expansion_result::failed) {
    report_error("%s", expansion.text.c_str());
    return false;
  }
  fprintf(stderr, "%s\n", expansion.text.c_str());
  if (expansion.result == expansion_result::print_only)
    return false;
  free(*line);
  *line = strdup(expansion.text.c_str());
  return true;
}

// The next line typed or pasted, as readline gives it.
char *next_line() {
  if (!pasted_lines.empty()) {
    char *line = strdup(pasted_lines.front().c_str());
    pasted_lines.pop_front();
    return line;
  }
  char *line = read_edited_line();
  if (line != nullptr)
    keep_pasted_lines(line);
  return line;
}

} // namespace

void terminal_reader_start(const terminal_hooks &hooks) {
  callbacks = hooks;
  // Outside the prompt, keyboard interrupts are for the commands kivsh runs, not for kivsh (which
  // notes Ctrl-C once it runs commands itself, wait_catch_keyboard_interrupts).
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
}

char *read_terminal_line() {
  for (;;) {
    char *line = next_line();
    if (line == nullptr || !option_on(OPTION_HISTEXPAND) || continued == CONTINUES_BODY ||
        expand_references(&line))
      return line;
    free(line);
  }
}

void terminal_line_continues(line_continues what) {
  continued = what;
}

void terminal_command_interrupted() {
  pasted_lines.clear();
  fputc('\n', stderr);
}
