// fc: the history list listed, or commands of it edited or taken as they are and run again in
// place of the line that ran fc.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builtins/common.h"
#include "builtins/entries.h"
#include "builtins/fc_range.h"
#include "builtins/run_text.h"
#include "error.h"
#include "exec/functions.h"
#include "exec/job_wait.h"
#include "input/history_list.h"
#include "shell.h"
#include "signal_exit.h"
#include "syntax/parse.h"
#include "vars.h"

namespace {

// What fc's command line asks for.
struct fc_request {
  fc_use use = fc_use::edit;
  bool numbered = true;               // a listing shows each entry's number, unless -n
  bool reversed = false;              // -r
  const char *editor = nullptr;       // -e EDITOR
  const char *substitution = nullptr; // -s's old=new
  const char *first = nullptr, *last = nullptr;
};

// Reads fc's options and operands into *r. False after reporting a usage error. An operand
// such as -3 (an offset) ends the options, as in every shell with fc.
bool read_request(char **argv, fc_request *r) {
  bool list = false, rerun = false;
  char **arg = argv + 1;
  for (; *arg != nullptr && (*arg)[0] == '-' && (*arg)[1] != '\0'; arg++) {
    if (strcmp(*arg, "--") == 0) {
      arg++;
      break;
    }
    if ((*arg)[1] >= '0' && (*arg)[1] <= '9')
      break;
    for (const char *letter = *arg + 1; *letter != '\0'; letter++) {
      if (*letter == 'e') {
        r->editor = letter[1] != '\0' ? letter + 1 : arg[1];
        if (r->editor == nullptr) {
          report_error("fc: -e: option requires an argument");
          return false;
        }
        arg += letter[1] == '\0';
        break;
      }
      if (strchr("lnrs", *letter) == nullptr) {
        report_error("fc: -%c: invalid option", *letter);
        return false;
      }
      list |= *letter == 'l';
      rerun |= *letter == 's';
      r->numbered &= *letter != 'n';
      r->reversed |= *letter == 'r';
    }
  }
  // -e - is ksh's and bash's way to ask for -s.
  rerun |= r->editor != nullptr && strcmp(r->editor, "-") == 0;
  r->use = rerun ? fc_use::rerun : list ? fc_use::list : fc_use::edit;
  if (rerun && *arg != nullptr && strchr(*arg, '=') != nullptr)
    r->substitution = *arg++;
  if (*arg != nullptr)
    r->first = *arg++;
  if (*arg != nullptr && !rerun)
    r->last = *arg++;
  if (*arg != nullptr) {
    report_error("fc: too many arguments");
    return false;
  }
  return true;
}

// The entries of `range` in the order fc takes them: backwards when the range runs so, and the
// other way round again with -r.
std::vector<size_t> entries_of(fc_range range, bool reversed) {
  std::vector<size_t> entries;
  bool backwards = (range.to < range.from) != reversed;
  size_t from = std::min(range.from, range.to), to = std::max(range.from, range.to);
  for (size_t i = from; i <= to; i++)
    entries.push_back(i);
  if (backwards)
    std::reverse(entries.begin(), entries.end());
  return entries;
}

// Each entry as "NUMBER<TAB>TEXT", or "<TAB>TEXT" with -n; the lines after the first of a
// command of several lines each behind a tab.
std::string listing(const fc_history &history, const std::vector<size_t> &entries, bool numbered) {
  std::string out;
  for (size_t i : entries) {
    if (numbered)
      out += std::to_string(history.first_number + static_cast<long>(i));
    out += '\t';
    for (const char *c = history.texts[i]; *c != '\0'; c++)
      out.append(*c == '\n' ? "\n\t" : std::string(1, *c));
    out += '\n';
  }
  return out;
}

// `text` with its first OLD replaced by NEW, `substitution` being OLD=NEW; an empty OLD replaces
// nothing.
std::string substituted(std::string text, const char *substitution) {
  const char *equals = strchr(substitution, '=');
  std::string old(substitution, equals - substitution);
  size_t at = old.empty() ? std::string::npos : text.find(old);
  if (at != std::string::npos)
    text.replace(at, old.size(), equals + 1);
  return text;
}

// Takes fc's own line out of the history list, as the commands it runs take its place.
void drop_own_line() {
  if (history_list_drop_running_line() && shell.hooks.history_dropped != nullptr)
    shell.hooks.history_dropped();
}

// Writes all of `text` to fd. False with errno set.
bool write_all(int fd, const std::string &text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR)
      continue;
    if (put < 0)
      return false;
    done += put;
  }
  return true;
}

// The whole file at `path` into *text. False with errno set.
bool read_back(const std::string &path, std::string *text) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char block[8192];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) != 0) {
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      break;
    text->append(block, got);
  }
  int why = errno;
  close(fd);
  errno = why;
  return got == 0;
}

// Puts `commands` in a temporary file of the user's own, runs the editor on it (-e, else FCEDIT,
// else ed) and reads back what it left there into *edited; the file is gone afterwards. False
// after reporting why there is nothing to run: the file could not be made or read, or the editor
// failed.
bool edit(const std::string &commands, const char *editor, std::string *edited) {
  const char *folder = getenv("TMPDIR");
  std::string path =
      std::string(folder != nullptr && folder[0] == '/' ? folder : "/tmp") + "/kivsh-fc-XXXXXX";
  int fd = mkostemp(&path[0], O_CLOEXEC);
  if (fd < 0 || !write_all(fd, commands)) {
    report_error("fc: %s: %s", path.c_str(), strerror(errno));
    if (fd >= 0) {
      close(fd);
      unlink(path.c_str());
    }
    return false;
  }
  close(fd);
  if (editor == nullptr)
    editor = var_get("FCEDIT");
  std::string command =
      std::string(editor != nullptr && *editor != '\0' ? editor : "ed") + " " + sh_quoted(path);
  remove_at_signal_exit(path.c_str()); // a hangup while the editor runs
  int status = run_text(command.data(), command.size());
  drop_own_line();
  bool read = status == 0 && read_back(path, edited);
  if (status == 0 && !read)
    report_error("fc: %s: %s", path.c_str(), strerror(errno));
  unlink(path.c_str());
  remove_at_signal_exit(nullptr);
  return read;
}

// Runs one command of fc's: shown on standard error, then offered to the plugins, which record
// it as a line typed, then run unless one answered it. Its status; *interrupted after Ctrl-C.
int run_command(const std::string &text, bool *interrupted) {
  write_all(STDERR_FILENO, text + "\n");
  int answered =
      shell.hooks.offer_command != nullptr ? shell.hooks.offer_command(text.c_str()) : -1;
  int status = answered;
  if (answered >= 0)
    shell.last_status = answered;
  else
    status = run_text(text.data(), text.size(), interrupted);
  if (shell.hooks.command_ended != nullptr)
    shell.hooks.command_ended(status);
  return status;
}

// Runs `text` a command at a time, as lines read are run: a line that leaves its command
// unfinished is joined by the next. The last command's status; 0 when there is none.
int run_commands(const std::string &text) {
  drop_own_line();
  int status = 0;
  std::string command;
  for (size_t begin = 0; begin < text.size();) {
    size_t end = std::min(text.find('\n', begin), text.size());
    command.append(text, begin, end - begin);
    begin = end + 1;
    parse_failure failure;
    list *parsed = parse_line(command.data(), command.size(), &failure);
    if (parsed == nullptr && begin < text.size() && parse_unfinished(failure)) {
      command += '\n';
      continue;
    }
    bool empty = parsed != nullptr && list_empty(parsed);
    if (parsed != nullptr)
      tree_release(parsed);
    bool interrupted = false;
    if (!empty)
      status = run_command(command, &interrupted);
    command.clear();
    if (interrupted) // the rest of the line goes, as after any command Ctrl-C interrupts
      wait_note_interrupt();
    if (interrupted || shell.exit_requested || shell.unwind != unwinding::none)
      break;
  }
  return status;
}

} // namespace

int fc_builtin(char **argv) {
  fc_request r;
  if (!read_request(argv, &r))
    return 2;
  fc_history history = history_list_now();
  fc_range range;
  switch (fc_resolve(history, r.use, r.first, r.last, &range)) {
  case fc_failure::none:
    break;
  case fc_failure::nothing:
    if (r.use == fc_use::list)
      return 0;
    [[fallthrough]];
  case fc_failure::not_found:
    report_error("fc: no command found");
    return 1;
  case fc_failure::out_of_range:
    report_error("fc: no such entry in the history list");
    return 1;
  }
  std::vector<size_t> entries = entries_of(range, r.reversed && r.use != fc_use::rerun);
  if (r.use == fc_use::list)
    return builtin_print("fc", listing(history, entries, r.numbered)) ? 0 : 1;
  if (r.use == fc_use::rerun) {
    std::string text = history.texts[range.from];
    return run_commands(r.substitution != nullptr ? substituted(text, r.substitution) : text);
  }
  std::string commands, edited;
  for (size_t i : entries)
    commands.append(history.texts[i]).push_back('\n');
  if (!edit(commands, r.editor, &edited))
    return 1;
  return run_commands(edited);
}
