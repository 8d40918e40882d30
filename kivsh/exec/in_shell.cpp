// The state a run in the shell may change is kept before it and put back after it: the shell
// record and the options by copy, the variables and the programs remembered by their undo scopes,
// the positional parameters, the folder and the mask only when a command may change them; the job
// whose words are being expanded is set aside and the traps wait meanwhile. A substitution's
// output goes to a memory file on standard output, read back at the end, so that any amount of it
// fits and the command's own redirections of descriptors 1 and 2 work as in a child; a subshell's
// goes where the shell's own does.
#include "exec/in_shell.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "builtins.h"
#include "exec/command.h"
#include "exec/compound.h"
#include "exec/functions.h"
#include "exec/job_control.h"
#include "exec/job_launch.h"
#include "exec/job_wait.h"
#include "exec/redirect.h"
#include "exec/remembered_paths.h"
#include "exec/spawn.h"
#include "options.h"
#include "private_descriptor.h"
#include "shell.h"
#include "syntax/views.h"
#include "traps.h"
#include "vars.h"

namespace {

bool list_undoable(list *and_ors, undo_needs *needs);

// Whether `text` is a word with nothing to expand: no quote, backslash, parameter, substitution,
// pattern or tilde.
bool plain(const char *text) {
  return text[0] != '~' && strpbrk(text, "'\"\\$`*?[") == nullptr;
}

// Whether the path `text` may name a descriptor's file, such as /dev/stdout: the capture itself,
// opened anew and written from its start, where a child's pipe would be written on.
bool names_descriptor(const char *text) {
  return strstr(text, "/dev/") != nullptr || strstr(text, "/proc/") != nullptr;
}

// Whether the command's redirections are undone as in a child: a file named as written and no
// descriptor's, or a copy of a descriptor given as written.
bool redirections_undoable(command *cmd) {
  for (const redirection &r : redirection_list(cmd->redirections))
    if (r.kind != REDIRECT_HERE && (!plain(r.target) || names_descriptor(r.target)))
      return false;
  return true;
}

// Whether set's operands from `operand` on leave job control alone (-m, -o monitor), the one thing
// it changes that is not put back: its options are read as written, up to the first operand that
// is none.
bool set_undoable(word_list::iterator operand, word_list::iterator end) {
  for (; operand != end; ++operand) {
    const char *text = operand->text;
    if (!plain(text))
      return false;
    if ((text[0] != '-' && text[0] != '+') || strcmp(text, "--") == 0 || strcmp(text, "-") == 0)
      return true;
    if (strchr(text, 'm') != nullptr)
      return false;
    for (const char *o = strchr(text, 'o'); o != nullptr && std::next(operand) != end;
         o = strchr(o + 1, 'o')) {
      ++operand; // the option's name
      if (!plain(operand->text) || strcmp(operand->text, "monitor") == 0)
        return false;
    }
  }
  return true;
}

// Whether the operands of the builtin `name`, `words` after its name, are ones whose effects are
// known: trap only lists (without operands), command only looks up (-v, -V), unset only unsets
// variables it names as written, set leaves job control alone; and test names no descriptor's
// file, where the capture would be seen instead of a child's pipe (test -p /dev/stdout). exit
// only without job control, where it never warns of stopped jobs or hangs them up, as in a child.
bool operands_undoable(std::string_view name, word_list words) {
  auto operand = std::next(words.begin());
  if (name == "exit")
    return !job_control_on();
  if (name == "test" || name == "[") {
    for (; operand != words.end(); ++operand)
      if (names_descriptor(operand->text))
        return false;
    return true;
  }
  if (name == "trap")
    return operand == words.end();
  if (name == "command")
    return operand != words.end() &&
           (strcmp(operand->text, "-v") == 0 || strcmp(operand->text, "-V") == 0);
  if (name == "set")
    return set_undoable(operand, words.end());
  if (name == "unset") {
    for (; operand != words.end(); ++operand)
      if (strcmp(operand->text, "-v") != 0 && !is_name(operand->text, strlen(operand->text)))
        return false;
  }
  return true;
}

// Whether the simple command's effects can be undone, as in_shell_possible says; adds its needs.
bool simple_undoable(command *cmd, undo_needs *needs) {
  if (list_empty(&cmd->words))
    return true;
  word_list words(cmd->words);
  const char *name = words.front().text;
  const builtin_entry *b = builtin_named(name, strlen(name));
  if (b == nullptr || !(b->flags & kUndoable))
    return false;
  if (!(b->flags & kSpecialBuiltin) && function_exists(name))
    return false;
  needs->positional |= (b->flags & kUndoPositional) != 0;
  needs->folder |= (b->flags & kUndoFolder) != 0;
  needs->mask |= (b->flags & kUndoMask) != 0;
  return operands_undoable(b->name, words);
}

// The same for any command: compound ones by every list they hold.
bool command_undoable(command *cmd, undo_needs *needs) {
  if (!redirections_undoable(cmd))
    return false;
  switch (cmd->kind) {
  case COMMAND_SIMPLE:
    return simple_undoable(cmd, needs);
  case COMMAND_GROUP:
  case COMMAND_SUBSHELL:
  case COMMAND_IF:
  case COMMAND_CASE:
  case COMMAND_FOR:
    for (clause &c : clause_list(cmd->clauses))
      if (!list_undoable(&c.condition, needs) || !list_undoable(&c.body, needs))
        return false;
    return true;
  default:
    return false;
  }
}

// The same for every command of the and_or records `and_ors`, none of them piped or in the
// background.
bool list_undoable(list *and_ors, undo_needs *needs) {
  for (and_or &a : and_or_list(*and_ors)) {
    if (a.background)
      return false;
    for (pipeline &p : pipeline_list(a.pipelines)) {
      command *only = only_record(command_list(p.commands));
      if (only == nullptr || !command_undoable(only, needs))
        return false;
    }
  }
  return true;
}

// The memory file that standard output is while the shell runs a substitution, made on first use;
// nested substitutions write after the output of those around them, read back only their own.
int capture = -1;

// What a run in the shell changes, as it was before it.
struct snapshot {
  shell_state shell_record;
  bool options[OPTION_COUNT];
  int errexit_ignored;
  bool errexit_status_exempt;
  size_t variables; // the mark of their undo scope
  std::vector<std::string> positional;
  int folder = -1; // the folder, open, when a command may change it
  mode_t mask = 0;
  list *tree;
  long first_line;
};

// Keeps what the run may change, as `needs` says; false (nothing kept) when the folder cannot be.
bool keep(const undo_needs &needs, snapshot *s) {
  if (needs.folder && (s->folder = folder_keep()) < 0)
    return false;
  if (needs.mask) {
    s->mask = umask(0);
    umask(s->mask);
  }
  if (needs.positional)
    s->positional = parameters.positional;
  s->shell_record = shell;
  memcpy(s->options, shell_options, sizeof shell_options);
  s->errexit_ignored = errexit_ignored;
  s->errexit_status_exempt = errexit_status_exempt;
  s->variables = var_scope_begin();
  paths_scope_begin();
  s->tree = tree_running();
  s->first_line = tree_first_line();
  job_set_aside();
  traps_hold();
  return true;
}

// Puts back what keep kept.
void put_back(const undo_needs &needs, snapshot *s) {
  traps_release();
  job_take_back();
  tree_set_running(s->tree, s->first_line);
  paths_scope_end();
  var_scope_end(s->variables);
  errexit_status_exempt = s->errexit_status_exempt;
  errexit_ignored = s->errexit_ignored;
  memcpy(shell_options, s->options, sizeof shell_options);
  shell = std::move(s->shell_record);
  if (needs.positional)
    parameters.positional.swap(s->positional);
  if (needs.mask)
    umask(s->mask);
  if (needs.folder)
    folder_return(s->folder);
}

// Makes standard output the capture, after what it already holds: where this run's output
// begins, into *start. False when there is no capture to be had.
bool capture_begin(std::vector<saved_fd> *saved, off_t *start) {
  if (capture < 0)
    capture = keep_private(memfd_create("kivsh-substitution", MFD_CLOEXEC));
  if (capture < 0)
    return false;
  *start = lseek(capture, 0, SEEK_END);
  redirect_plan plan;
  plan.actions.push_back({1, capture});
  redirect_apply(plan, saved);
  return true;
}

// Gives standard output back, and the capture's bytes from `start` on into *output, dropped from
// it.
void capture_end(std::vector<saved_fd> *saved, off_t start, std::string *output) {
  fflush(stdout);
  redirect_restore(saved);
  off_t end = lseek(capture, 0, SEEK_END);
  output->resize(end > start ? end - start : 0);
  size_t done = 0;
  while (done < output->size()) {
    ssize_t got = pread(capture, &(*output)[done], output->size() - done, start + done);
    if (got <= 0 && !(got < 0 && errno == EINTR))
      break;
    done += got > 0 ? got : 0;
  }
  output->resize(done);
  if (end > start && ftruncate(capture, start) != 0)
    output->clear(); // cannot happen to a memory file but for a lack of memory
  lseek(capture, start, SEEK_SET);
}

} // namespace

bool in_shell_possible(list *and_ors, undo_needs *needs) {
  return list_undoable(and_ors, needs);
}

bool in_shell_substitute(list *and_ors, const undo_needs &needs, std::string *output, int *status,
                         bool *interrupted) {
  fflush(stdout);
  std::vector<saved_fd> saved;
  off_t start;
  if (!capture_begin(&saved, &start))
    return false;
  snapshot s;
  if (!keep(needs, &s)) {
    capture_end(&saved, start, output);
    return false;
  }
  // As in a child: the loops around the substitution are not its own to break or continue.
  shell.loop_depth = 0;
  tree_set_running(and_ors, shell.line);
  *interrupted = false;
  *status = run_list(and_ors, interrupted);
  capture_end(&saved, start, output);
  put_back(needs, &s);
  return true;
}

bool in_shell_subshell(list *and_ors, int *status, bool *interrupted) {
  undo_needs needs;
  snapshot s;
  if (!list_undoable(and_ors, &needs) || !keep(needs, &s))
    return false;
  // What the shell has written ahead goes first, as before a child starts; what the list leaves
  // pending goes before the shell's descriptors can change, as at a child's end.
  flush_pending();
  shell.loop_depth = 0;
  *status = run_list(and_ors, interrupted);
  flush_pending();
  put_back(needs, &s);
  return true;
}

command *in_shell_program(list *and_ors) {
  command *cmd = sole_command(and_ors);
  if (cmd == nullptr || cmd->kind != COMMAND_SIMPLE || list_empty(&cmd->words))
    return nullptr;
  const char *name = word_list(cmd->words).front().text;
  bool program =
      plain(name) && builtin_named(name, strlen(name)) == nullptr && !function_exists(name);
  return program ? cmd : nullptr;
}

pid_t in_shell_start_program(command *cmd, int out, int spare, int *status) {
  fflush(stdout);
  snapshot s;
  keep({}, &s);
  pid_t pid = start_command(cmd, {-1, out, spare, false}, status);
  put_back({}, &s);
  return pid;
}

void in_shell_forget() {
  if (capture >= 0)
    close(capture);
  capture = -1;
}
