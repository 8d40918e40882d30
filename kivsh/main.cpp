// kivsh: a small kiv shell. It loads plugins, reads lines (typed at a terminal, from standard
// input, from a script file or the -c string), offers each to the plugins and runs what they
// leave as shell commands.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "builtins.h"
#include "builtins/entries.h"
#include "error.h"
#include "exec/exec.h"
#include "exec/functions.h"
#include "exec/job_control.h"
#include "exec/job_exit.h"
#include "exec/job_notices.h"
#include "exec/job_wait.h"
#include "expand.h"
#include "input/history_file.h"
#include "input/history_list.h"
#include "input/reader.h"
#include "input/readline_link.h"
#include "input/reads_on.h"
#include "kiv_plugin.h"
#include "list.h"
#include "options.h"
#include "output.h"
#include "plugins.h"
#include "private_descriptor.h"
#include "shell.h"
#include "signal_exit.h"
#include "signals.h"
#include "syntax/parse.h"
#include "traps.h"
#include "vars.h"

extern char **environ;

namespace {

const char kUsage[] =
    "usage: kivsh [--help] [--version]\n"
    "       kivsh [-abCefhHimnuvx] [-o NAME]... [--plugin PATH]... [-s] [ARG...]\n"
    "       kivsh [OPTIONS] -c COMMANDS [NAME [ARG...]]\n"
    "       kivsh [OPTIONS] FILE [ARG...]\n"
    "Runs the commands read from standard input, given as COMMANDS, or in the script\n"
    "FILE, offering each line to the plugins first. Without --plugin, a session at a\n"
    "terminal loads the Echolog.so installed with kivsh, and scripts load none.\n";

// The history file of an interactive session; unused in scripts.
history_file history;

// The plugins loaded, which each line is offered to.
const std::vector<plugin> *loaded_plugins;

void history_dropped() {
  history_file_newest_dropped(&history);
}

// Offers a command fc runs to the plugins as a line read is offered, and appends what they
// recorded of it to the history file; see shell_hooks.
int offer_command(const char *text) {
  std::string copy = text;
  char *line = &copy[0];
  int answered = offer_line(loaded_plugins->data(), loaded_plugins->size(), &line);
  history_list_line_offered(copy.c_str());
  history_file_append_in_place(&history);
  return answered;
}

void command_ended(int status) {
  history_file_command_ended(&history, status);
}

void plugin_error(const char *message) {
  report_error("%s", message);
}

int get_last_status() {
  return shell.last_status;
}

// The line being offered to the plugins and the shell's own parse of it, which a plugin's parse
// of that same line copies instead of parsing it again.
const char *offered_line;
list *offered_parse;

list *parse_raw_line(const char *raw_line) {
  if (raw_line == offered_line && offered_parse != nullptr)
    return parse_copy(offered_parse);
  return parse_line(raw_line, strlen(raw_line), nullptr);
}

const kiv_host_services kServices = {
    1,
    sizeof(kiv_host_services),
    "kivsh",
    KIVSH_VERSION,
    plugin_error,
    get_last_status,
    parse_raw_line,
};

// What the command line asks for.
struct options {
  std::vector<std::string> plugins;
  const char *commands = nullptr; // -c COMMANDS
  const char *script = nullptr;   // FILE
  char **arguments = nullptr;     // what follows COMMANDS or FILE, ending with a null
  std::vector<std::pair<shell_option, bool>> set; // -x, +o NAME...: each option on or off
  bool interactive = false;                       // -i
};

// Reports a usage error about `word`; the status to end with, 2.
int usage_error(const char *word, const char *why) {
  report_error("%s: %s", word, why);
  fputs(kUsage, stderr);
  return 2;
}

// The option letters of `word` after its - or + into *o: c (commands follow), s (standard input),
// i, o (a name from *next), and those set can set. -1 to go on; else the status to end with.
int read_letters(const char *word, char ***next, bool *commands, options *o) {
  bool on = word[0] == '-';
  for (const char *c = word + 1; *c != '\0'; c++) {
    shell_option option = OPTION_COUNT;
    if (*c == 'c' && on)
      *commands = true;
    else if (*c == 's' && on)
      continue;
    else if (*c == 'i' && on)
      o->interactive = true;
    else if (*c == 'o' && **next != nullptr)
      option = option_by_name(*(*next)++);
    else if (*c != 'o' && *c != 'i' && *c != 's')
      option = option_by_letter(*c);
    if (*c == 'c' || (*c == 'i' && on))
      continue;
    if (option == OPTION_COUNT || option == OPTION_INTERACTIVE || option == OPTION_STDIN)
      return usage_error(word, *c == 'o' ? "unknown option name" : "unknown option");
    o->set.push_back({option, on});
  }
  return -1;
}

// Reads the command line into *o. -1 to go on; else the status to end with at once (--help,
// --version, or a usage error, reported).
int read_options(char **argv, options *o) {
  char **arg = argv + 1;
  bool commands = false, from_input = false;
  for (; *arg != nullptr; arg++) {
    if (strcmp(*arg, "--help") == 0) {
      fputs(kUsage, stdout);
      return flush_output() ? 0 : 1;
    } else if (strcmp(*arg, "--version") == 0) {
      puts("kivsh " KIVSH_VERSION);
      return flush_output() ? 0 : 1;
    } else if (strcmp(*arg, "--plugin") == 0) {
      if (arg[1] == nullptr)
        return usage_error(*arg, "needs a path");
      // A plugin is named by its path: a bare name is a file here, not a library to search for.
      std::string path = *++arg;
      o->plugins.push_back(path.find('/') == std::string::npos ? "./" + path : path);
    } else if (strcmp(*arg, "--") == 0 || strcmp(*arg, "-") == 0) {
      arg++;
      break;
    } else if (((*arg)[0] == '-' || (*arg)[0] == '+') && (*arg)[1] != '\0' && (*arg)[1] != '-') {
      from_input |= (*arg)[0] == '-' && strchr(*arg, 's') != nullptr;
      char **next = arg + 1;
      int status = read_letters(*arg, &next, &commands, o);
      if (status >= 0)
        return status;
      arg = next - 1;
    } else if ((*arg)[0] == '-' && (*arg)[1] == '-') {
      return usage_error(*arg, "unknown option");
    } else {
      break;
    }
  }
  if (commands) {
    if (*arg == nullptr)
      return usage_error("-c", "needs commands");
    o->commands = *arg++;
  } else if (!from_input && *arg != nullptr) {
    o->script = *arg++;
  }
  o->arguments = arg;
  return -1;
}

// $0 and the positional parameters: -c takes its NAME as $0, a script its FILE.
void set_parameters(const options &o) {
  char **arg = o.arguments;
  shell.name = o.script ? o.script : o.commands && *arg ? *arg++ : "kivsh";
  for (; *arg != nullptr; arg++)
    parameters.positional.push_back(*arg);
}

// The Echolog.so that came with this kivsh: beside it when installed, in the build tree otherwise.
std::string default_plugin() {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = length > 0 ? std::string(self, length) : std::string("./kivsh");
  dir.erase(dir.find_last_of('/') + 1);
  for (const char *candidate : {KIVSH_INSTALLED_PLUGIN, KIVSH_BUILD_PLUGIN})
    if (access((dir + candidate).c_str(), F_OK) == 0)
      return dir + candidate;
  return dir + KIVSH_INSTALLED_PLUGIN;
}

// Loads the plugins named, or, in a session at a terminal, the default one: history is a
// terminal session's, and a script's lines must reach its commands. False after reporting why one
// cannot be loaded.
bool load_plugins(std::vector<std::string> paths, std::vector<plugin> *plugins) {
  if (paths.empty() && shell.interactive)
    paths.push_back(default_plugin());
  plugins->resize(paths.size());
  for (size_t i = 0; i < paths.size(); i++) {
    if (!load_plugin(paths[i].c_str(), &kServices, &(*plugins)[i]))
      return false;
    if (!flush_output())
      shell.last_status = 1;
  }
  return true;
}

// Opens the script FILE for the reader. False after reporting why it cannot be read, with the
// status to end with in *status: 127 when it does not exist, 126 otherwise, as sh.
bool open_script(const char *path, int *status) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat file;
  int error = fd < 0 ? errno : fstat(fd, &file) != 0 ? errno : S_ISDIR(file.st_mode) ? EISDIR : 0;
  if (error != 0) {
    report_error("%s: %s", path, strerror(error));
    *status = error == ENOENT ? 127 : 126;
    return false;
  }
  reader_start_file(keep_private(fd), shell_reads_on);
  return true;
}

// Under verbose (set -v), a line read is written to standard error as it was read.
void echo_input(const char *line, size_t length) {
  fwrite(line, 1, length, stderr);
  fputc('\n', stderr);
}

// The lines of an unfinished command read so far, to be parsed again with the next one.
std::string joined;
// The unfinished command is a compound command left open: only a line that may close it is
// worth parsing again for, so that a long one is not parsed again at each of its lines.
bool joined_open_compound;
// Why the unfinished command did not parse: what the next line continues.
parse_failure joined_failure;

// Ctrl-C at the prompt: the abandoned line, and the unfinished command it continued, count as
// interrupted, as in bash.
void abandoned_line() {
  shell.last_status = 128 + SIGINT;
  joined.clear();
  reader_line_continues(CONTINUES_COMMAND);
}

// A hangup at the prompt, just before kivsh ends by it: it is passed on to the jobs, and the
// terminal goes back to the group kivsh started in.
void ending_at_prompt(int signal) {
  if (signal == SIGHUP)
    jobs_hang_up();
  job_control_stop();
}

// Loads the history into the list, once, and reports the lines it left out, below the prompt
// when `below_prompt`. Whether it reported any.
bool load_history(bool below_prompt) {
  std::vector<std::string> warnings = history_file_load(&history);
  if (below_prompt && !warnings.empty())
    fputs("\n", stderr);
  for (const std::string &warning : warnings)
    report_error("%s", warning.c_str());
  return !warnings.empty();
}

// The history is loaded once the first prompt is up, so that a long one never keeps the prompt
// waiting; no key is read before it is in. Lines it left out are reported on lines of their own.
bool history_after_first_prompt() {
  return load_history(true);
}

// Under notify (set -b), the jobs that ended or stopped while the prompt waits are announced at
// once; otherwise before the next prompt.
std::string news_at_prompt() {
  return option_on(OPTION_NOTIFY) ? jobs_news() : std::string();
}

// PS1 with its parameters expanded, as each line at the terminal is begun; PS2 for a line that
// continues an unfinished command.
const char *primary_prompt() {
  static std::string prompt;
  const char *written = var_get(joined.empty() ? "PS1" : "PS2");
  if (written == nullptr || !expand_parameters(written, &prompt))
    prompt.clear();
  return prompt.c_str();
}

// What comes after a line: the next line, the end of the shell (after `exit`, or a syntax error
// in a script), or the next line joined to this one.
enum class after_line { next, end, joined };

// Whether a line is offered to plugins and kept in a history: a script without plugins has
// neither, and its lines go straight to be run.
bool records_lines(const std::vector<plugin> &plugins) {
  return !plugins.empty() || history_loaded() || history.fd >= 0;
}

// Runs one raw line: reports a failed parse, offers the rest to the plugins, runs what they leave.
// A line that leaves a command unfinished (an open compound command, quote, substitution or
// here-document, a trailing |, &&, || or backslash) asks for the next one to be joined to it, as
// in sh, while `more_may_follow`: the plugins are offered the whole command once it is complete.
after_line handle_line(char *line, size_t length, bool more_may_follow,
                       const std::vector<plugin> &plugins) {
  parse_failure failure;
  list *parsed = more_may_follow ? parse_line(line, length, &failure)
                                 : parse_last_text(line, length, &failure);
  if (parsed == nullptr) {
    if (more_may_follow && parse_unfinished(failure)) {
      joined_open_compound = failure.code == PARSE_OPEN_COMPOUND;
      joined_failure = failure;
      return after_line::joined;
    }
    shell.line += failure.line;
    report_error("syntax error: %s", failure.message);
    shell.last_status = 2;
    return shell.interactive ? after_line::next : after_line::end;
  }
  bool exit_shell = false;
  bool recorded = records_lines(plugins);
  int answered_status = -1;
  if (recorded) {
    offered_line = line;
    offered_parse = parsed;
    answered_status = offer_line(plugins.data(), plugins.size(), &line);
    history_list_line_offered(line);
    history_file_append_new(&history);
    offered_line = nullptr;
    offered_parse = nullptr;
  }
  if (answered_status >= 0) {
    shell.last_status = answered_status;
  } else if (!list_empty(parsed)) {
    run_result result = run_line(parsed);
    exit_shell = result.exit_shell;
    if (result.interrupted && !reader_after_interrupt())
      exit_as_killed_by(SIGINT); // as the command was, for whoever runs the script
  }
  if (recorded)
    history_file_command_ended(&history, shell.last_status);
  tree_release(parsed);
  return exit_shell ? after_line::end : after_line::next;
}

// Ctrl-D in a here-document's body at the terminal: the body ends there, with a warning, and the
// command runs, as in bash; the shell reads on.
after_line end_body_at_eof(const std::vector<plugin> &plugins) {
  report_error("warning: here-document at line %zu delimited by end-of-file (wanted `%s')",
               shell.line + joined_failure.body_line, joined_failure.delimiter);
  joined += '\n';
  after_line after = handle_line(&joined[0], joined.size(), false, plugins);
  joined.clear();
  return after;
}

// Runs the lines read until the input ends or the shell is to end; its status. With `prompts`,
// each line is asked for by its prompt on standard error, as readline asks at a terminal.
int run_lines(const std::vector<plugin> &plugins, bool prompts) {
  size_t length;
  for (;;) {
    jobs_notify();
    job_exit_next_line();
    if (prompts)
      fputs(primary_prompt(), stderr);
    reader_line_continues(joined.empty() ? CONTINUES_COMMAND : joined_failure.continues);
    char *line = read_line(&length);
    if (line == nullptr) {
      if (!reader_failed() && reader_at_terminal() && !joined.empty() &&
          joined_failure.continues == CONTINUES_BODY) {
        if (end_body_at_eof(plugins) == after_line::end)
          break;
        continue;
      }
      if (reader_failed() || job_exit_allowed())
        break;
      continue;
    }
    if (option_on(OPTION_VERBOSE))
      echo_input(line, length);
    after_line after;
    if (joined.empty()) {
      shell.line = reader_line_number();
      after = handle_line(line, length, true, plugins);
      if (after == after_line::joined)
        joined.assign(line, length);
    } else {
      joined.append("\n").append(line, length);
      after = joined_open_compound && joined_failure.continues == CONTINUES_COMMAND &&
                      !parse_line_may_close(line, length) && !parse_line_may_open(line, length)
                  ? after_line::joined
                  : handle_line(&joined[0], joined.size(), true, plugins);
      if (after != after_line::joined)
        joined.clear();
    }
    if (after == after_line::end)
      break;
  }
  if (!joined.empty()) { // the input ended the unfinished command: its error is reported
    joined += '\n';
    handle_line(&joined[0], joined.size(), false, plugins);
  }
  reader_release_input();
  job_control_stop();
  return reader_failed() ? 2 : shell.last_status;
}

// Runs the commands of the file ENV names, after parameter expansion, as an interactive shell
// starts: in this shell, offered to no plugin. A file that cannot be read is passed over, and so is
// ENV in a shell whose real and effective ids differ.
void run_env_file() {
  const char *written = var_get("ENV");
  std::string path;
  if (written == nullptr || getuid() != geteuid() || getgid() != getegid() ||
      !expand_parameters(written, &path) || path.empty())
    return;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  // Its commands may look at the history (fc), which is loaded for them first.
  load_history(false);
  std::string text;
  char chunk[4096];
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) != 0;) {
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      break;
    text.append(chunk, got);
  }
  close(fd);
  parse_failure failure;
  list *parsed = parse_line(text.data(), text.size(), &failure);
  if (parsed == nullptr) {
    report_error("%s: syntax error: %s", path.c_str(), failure.message);
    return;
  }
  run_line(parsed);
  tree_release(parsed);
}

// Keeps the memory a line frees for the next line: glibc would otherwise hand a large free heap
// top back to the kernel after each line, or map a large block afresh each time, and the next
// line would fault it all in again page by page. 32 MiB is the most glibc's own adaptive
// thresholds ever reach; a larger block is still mapped on its own and returned when freed.
void keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

} // namespace

int main(int, char **argv) {
  keep_freed_memory();
  reset_inherited_signals();
  options o;
  int status = read_options(argv, &o);
  if (status >= 0)
    return status;
  shell.hooks = {reader_release_input, reader_release_unseekable,
                 reader_input_byte,    history_dropped,
                 offer_command,        command_ended};
  expand_hooks = {substitute_command, builtin_declares};
  vars_start(environ);
  builtins_start();
  set_parameters(o);
  bool from_input = o.commands == nullptr && o.script == nullptr;
  // As in bash, history expansion is on at a terminal unless the command line turns it off.
  option_set(OPTION_HISTEXPAND, from_input && isatty(STDIN_FILENO));
  for (const auto &[option, on] : o.set) {
    option_set(option, on);
    if (option == OPTION_MONITOR) // jobs in groups of their own, in -c's commands too
      job_control_set(on);
  }
  shell.interactive = o.interactive;
  option_set(OPTION_INTERACTIVE, shell.interactive);
  if (o.script != nullptr && !open_script(o.script, &status))
    return status;
  if (from_input) {
    reader_start({abandoned_line, ending_at_prompt, primary_prompt, history_after_first_prompt,
                  news_at_prompt},
                 shell_reads_on);
    shell.interactive = shell.interactive || reader_at_terminal();
  }
  // Readline, where the history list lives, comes in only for a terminal or a plugin, and before
  // the plugins, which find its history functions in it.
  if (shell.interactive || !o.plugins.empty())
    history_list_hold(history_file_size());
  std::vector<plugin> plugins;
  loaded_plugins = &plugins;
  if (!load_plugins(o.plugins, &plugins))
    return 2;
  if (o.commands != nullptr) {
    shell.line = 1;
    if (option_on(OPTION_VERBOSE))
      echo_input(o.commands, strlen(o.commands));
    handle_line(const_cast<char *>(o.commands), strlen(o.commands), false, plugins);
    return traps_run_exit(shell.last_status);
  }
  // Only an interactive session keeps a history file; a script read from standard input, as one
  // given by name or with -c, never opens one.
  if (from_input && reader_at_terminal())
    history_file_open(&history, shell.interactive, history_file_path(), history_file_size());
  else if (from_input && shell.interactive)
    history_file_start(&history, shell.interactive, history_file_path(), history_file_size());
  if (shell.interactive) {
    job_control_start();
    job_exit_watch_signals();
    wait_catch_keyboard_interrupts();
  }
  // $-, as dash shows it: commands read from standard input, job control, interactive.
  option_set(OPTION_STDIN, from_input);
  for (const auto &[option, on] : o.set) // +m: an interactive session without job control
    if (option == OPTION_MONITOR)
      job_control_set(on);
  option_set(OPTION_MONITOR, job_control_on());
  option_set(OPTION_INTERACTIVE, shell.interactive);
  if (shell.interactive)
    run_env_file();
  // An interactive session on standard input that is no terminal prompts all the same, as sh.
  bool prompts = from_input && shell.interactive && !reader_at_terminal();
  status = run_lines(plugins, prompts);
  history_file_end(&history);
  return traps_run_exit(status);
}
