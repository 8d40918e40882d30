#include "exec/command.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builtins.h"
#include "builtins/common.h"
#include "exec/compound.h"
#include "exec/functions.h"
#include "exec/job_launch.h"
#include "exec/redirect.h"
#include "exec/spawn.h"
#include "expand.h"
#include "options.h"
#include "shell.h"
#include "syntax/views.h"
#include "vars.h"

namespace {

// See command_runs_last.
const command *last_in_process = nullptr;

// The fields of a simple command run in the shell, in a vector that an earlier command gave back
// with its room: each line of a script would otherwise allocate one and free it. Only a few
// small ones are kept, for the commands that run inside others (functions, substitutions).
class command_fields {
public:
  command_fields() {
    if (!spare_.empty()) {
      fields_ = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  ~command_fields() {
    fields_.clear();
    if (fields_.capacity() <= kKeptRoom && spare_.size() < kKept)
      spare_.push_back(std::move(fields_));
  }
  command_fields(const command_fields &) = delete;
  command_fields &operator=(const command_fields &) = delete;
  std::vector<std::string> &get() {
    return fields_;
  }

private:
  static constexpr size_t kKept = 8, kKeptRoom = 64;
  static inline std::vector<std::vector<std::string>> spare_;
  std::vector<std::string> fields_;
};

struct assignment {
  std::string name, value;
};

struct saved_variable {
  std::string name, value;
  bool was_set;
};

void restore_variables(std::vector<saved_variable> &saved) {
  for (auto v = saved.rbegin(); v != saved.rend(); ++v) {
    if (v->was_set)
      var_set(v->name, v->value);
    else
      var_unset(v->name);
  }
}

// Appends the NAME=value `word` records of `words`, their values expanded in order, each seeing
// the ones before it set (x=1 y=$x), as in sh; the variables are as they were once all are done.
// False after reporting a failed expansion.
bool expand_assignments(list *words, std::vector<assignment> *assignments) {
  std::vector<saved_variable> earlier;
  bool expanded = true;
  for (list_elem *e = list_begin(words); expanded && e != list_end(words); e = list_next(e)) {
    if (!assignments->empty()) {
      const assignment &before = assignments->back();
      const char *old = var_get(before.name);
      earlier.push_back({before.name, old != nullptr ? old : "", old != nullptr});
      var_set(before.name, before.value);
    }
    const word *w = list_entry(e, word, elem);
    const char *equals = strchr(w->text, '=');
    assignment a{std::string(w->text, equals - w->text), {}};
    expanded = expand_assignment(w, equals - w->text, &a.value);
    assignments->push_back(std::move(a));
  }
  restore_variables(earlier);
  return expanded;
}

// Under xtrace (set -x), the command about to run on standard error: PS4 expanded ("+ " when
// unset), then its assignments and its fields. PS4 expands with xtrace off, so that a command
// substitution in it traces nothing and never expands PS4 again itself.
void trace_command(const std::vector<assignment> &assignments,
                   const std::vector<std::string> &fields) {
  if (!option_on(OPTION_XTRACE))
    return;
  std::string line;
  const char *ps4 = var_get("PS4");
  option_set(OPTION_XTRACE, false);
  bool expanded = ps4 != nullptr && expand_value(ps4, &line);
  option_set(OPTION_XTRACE, true);
  if (!expanded)
    line = "+ ";
  const char *space = "";
  for (const assignment &a : assignments) {
    line.append(space).append(a.name).append("=").append(a.value);
    space = " ";
  }
  for (const std::string &field : fields) {
    line.append(space).append(field);
    space = " ";
  }
  line.push_back('\n');
  fwrite(line.data(), 1, line.size(), stderr);
}

// The fields as an argv ending with a null, pointing into them; a few need no allocation.
class argument_vector {
public:
  explicit argument_vector(std::vector<std::string> &fields) {
    if (fields.size() >= kInline) {
      heap_.resize(fields.size() + 1);
      argv_ = heap_.data();
    }
    for (size_t i = 0; i < fields.size(); i++)
      argv_[i] = &fields[i][0];
    argv_[fields.size()] = nullptr;
  }
  char **get() {
    return argv_;
  }

private:
  static constexpr size_t kInline = 8;
  char *inline_[kInline];
  std::vector<char *> heap_;
  char **argv_ = inline_;
};

// The shell's environment with `assignments` in it, for one program; the strings live in *own.
std::vector<char *> environment_with(const std::vector<assignment> &assignments,
                                     std::vector<std::string> *own) {
  for (const assignment &a : assignments)
    own->push_back(a.name + "=" + a.value);
  std::vector<char *> environment;
  for (char *const *entry = var_environment(); *entry != nullptr; entry++) {
    bool replaced = false;
    for (const assignment &a : assignments)
      replaced |=
          strncmp(*entry, a.name.c_str(), a.name.size()) == 0 && (*entry)[a.name.size()] == '=';
    if (!replaced)
      environment.push_back(*entry);
  }
  for (std::string &entry : *own)
    environment.push_back(&entry[0]);
  environment.push_back(nullptr);
  return environment;
}

// A variable as it was before a regular builtin's assignments, to be put back after it.
// Whether the fields are `exec` without operands, maybe through `command`: its redirections stay.
bool keeps_redirections(const std::vector<std::string> &fields) {
  size_t first = 0;
  while (first + 1 < fields.size() && fields[first] == "command")
    first++;
  const builtin_entry *b = builtin_named(fields[first].data(), fields[first].size());
  return first + 1 == fields.size() && b != nullptr && (b->flags & kKeepsRedirections);
}

// Runs the builtin in the shell with its redirections applied and undone (kept by `exec`
// alone). The assignments, each seeing those before it, stay before a special builtin and are
// undone after any other.
int run_builtin(const builtin_entry &b, std::vector<std::string> &fields, list *assignment_words,
                const redirect_plan &plan) {
  bool special = b.flags & kSpecialBuiltin;
  std::vector<saved_variable> saved_variables;
  std::vector<assignment> assignments;
  int status = 0;
  for (list_elem *e = list_begin(assignment_words); e != list_end(assignment_words) && status == 0;
       e = list_next(e)) {
    const word *w = list_entry(e, word, elem);
    const char *equals = strchr(w->text, '=');
    assignment a{std::string(w->text, equals - w->text), {}};
    if (!expand_assignment(w, equals - w->text, &a.value)) {
      status = kExpansionFailure;
      break;
    }
    const char *old = var_get(a.name);
    saved_variable before{a.name, old != nullptr ? old : "", old != nullptr};
    if (!var_set(a.name, a.value))
      status = 2;
    else if (!special)
      saved_variables.push_back(std::move(before));
    assignments.push_back(std::move(a));
  }
  std::vector<saved_fd> saved_fds;
  if (status == 0) {
    trace_command(assignments, fields);
    if (!(b.flags & kLeavesInput))
      shell_before_builtin();
    if (!plan.actions.empty())
      redirect_apply(plan, &saved_fds);
    status = b.run(argument_vector(fields).get());
  }
  if (!saved_fds.empty()) {
    if (keeps_redirections(fields))
      redirect_keep(&saved_fds);
    else
      redirect_restore(&saved_fds);
  }
  restore_variables(saved_variables);
  return status;
}

// A command without a command name: its assignments stay in the shell.
int run_assignments(command *cmd) {
  std::vector<assignment> done;
  for (const word &each : word_list(cmd->assignments)) {
    const word *w = &each;
    const char *equals = strchr(w->text, '=');
    assignment a{std::string(w->text, equals - w->text), {}};
    if (!expand_assignment(w, equals - w->text, &a.value))
      return kExpansionFailure;
    if (!var_set(a.name, a.value))
      return 2;
    done.push_back(std::move(a));
  }
  trace_command(done, {});
  return shell.last_substitution_status;
}

// Calls the function the fields name with the command's assignments and redirections, which last
// for the call.
int run_function_command(command *cmd, std::vector<std::string> &fields, const redirect_plan &plan,
                         bool *interrupted) {
  std::vector<assignment> assignments;
  if (!expand_assignments(&cmd->assignments, &assignments))
    return 1;
  std::vector<saved_variable> saved_variables;
  for (const assignment &a : assignments) {
    const char *old = var_get(a.name);
    saved_variables.push_back({a.name, old != nullptr ? old : "", old != nullptr});
    var_set(a.name, a.value);
  }
  std::vector<saved_fd> saved_fds;
  if (!plan.actions.empty())
    redirect_apply(plan, &saved_fds);
  int status = function_call(fields, interrupted);
  if (!saved_fds.empty())
    redirect_restore(&saved_fds);
  restore_variables(saved_variables);
  return status;
}

// Starts the program the fields name, the command's assignments in its environment and its
// descriptors set up by `plan`. Its pid, or -1 with the status in *status.
pid_t start_program(command *cmd, std::vector<std::string> &fields, const redirect_plan &plan,
                    bool background, int *status) {
  std::vector<assignment> assignments;
  *status = kExpansionFailure;
  if (!expand_assignments(&cmd->assignments, &assignments))
    return -1;
  trace_command(assignments, fields);
  std::vector<std::string> own;
  std::vector<char *> environment;
  if (!assignments.empty())
    environment = environment_with(assignments, &own);
  // A PATH assigned for the command is the one it is searched on.
  const char *search = var_get("PATH");
  for (const assignment &a : assignments)
    if (a.name == "PATH")
      search = a.value.c_str();
  argument_vector argv(fields);
  char *const *env = assignments.empty() ? var_environment() : environment.data();
  if (cmd == last_in_process && plan.actions.empty() && !background && search == var_get("PATH")) {
    *status = exec_program(argv.get(), env);
    return -1;
  }
  return spawn_program(argv.get(), env, search, plan, background, status);
}

// Runs `cmd`, its words expanded into `fields`, in the shell: its redirections made (and, with
// no command name, undone at once), then the builtin run or the program waited for.
int run_expanded(command *cmd, std::vector<std::string> &fields, bool *interrupted) {
  const builtin_entry *b =
      fields.empty() ? nullptr : builtin_named(fields[0].data(), fields[0].size());
  redirect_plan plan;
  int status = 1;
  if (!redirect_prepare(&cmd->redirections, &plan)) {
    redirect_close(&plan);
    // As any error of a special builtin, its failed redirection ends a script.
    return b != nullptr && (b->flags & kSpecialBuiltin) ? special_builtin_failed(status) : status;
  }
  if (fields.empty()) {
    status = run_assignments(cmd);
  } else if ((b == nullptr || !(b->flags & kSpecialBuiltin)) && function_exists(fields[0])) {
    status = run_function_command(cmd, fields, plan, interrupted);
  } else if (b != nullptr) {
    status = run_builtin(*b, fields, &cmd->assignments, plan);
  } else {
    pid_t pid = start_program(cmd, fields, plan, false, &status);
    redirect_close(&plan); // the program has its copies
    if (pid > 0)
      status = job_wait(&pid, 1, interrupted);
  }
  redirect_close(&plan);
  return status;
}

// The command's words expanded into *fields; $? of a command without a name starts at 0.
bool expand_command_words(command *cmd, std::vector<std::string> *fields) {
  shell.last_substitution_status = 0;
  if (!list_empty(&cmd->words))
    fields->reserve(4);
  return expand_words(&cmd->words, fields);
}

// In a child of the shell: the descriptors `setup` asks for.
void set_up_child(const process_setup &setup) {
  if (setup.background) {
    jobs_keyboard_ignored_in_commands();
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0)
      move_descriptor(null, 0);
  }
  if (setup.spare >= 0)
    close(setup.spare);
  if (setup.in >= 0)
    move_descriptor(setup.in, 0);
  if (setup.out >= 0)
    move_descriptor(setup.out, 1);
}

// Runs `cmd`, a compound command or a function definition, as run_compound does; a definition
// defines the function.
int run_not_simple(command *cmd, bool in_child, bool *interrupted) {
  if (cmd->kind != COMMAND_FUNCTION)
    return run_compound(cmd, in_child, interrupted);
  function_define(cmd);
  return 0;
}

// In a child of the shell: the descriptors `setup` asks for, then `cmd` run; never returns.
[[noreturn]] void run_in_child(command *cmd, std::vector<std::string> &fields,
                               const process_setup &setup) {
  set_up_child(setup);
  bool interrupted = false;
  int status = cmd->kind == COMMAND_SIMPLE ? run_expanded(cmd, fields, &interrupted)
                                           : run_not_simple(cmd, true, &interrupted);
  finish_child(status, interrupted);
}

} // namespace

void command_runs_last(const command *cmd) {
  last_in_process = cmd;
}

int run_command(command *cmd, bool *interrupted) {
  *interrupted = false;
  if (cmd->kind != COMMAND_SIMPLE)
    return run_not_simple(cmd, false, interrupted);
  command_fields fields;
  if (!expand_command_words(cmd, &fields.get()))
    return kExpansionFailure;
  return run_expanded(cmd, fields.get(), interrupted);
}

pid_t start_command(command *cmd, const process_setup &setup, int *status) {
  std::vector<std::string> fields;
  *status = kExpansionFailure;
  // The words are expanded here for the process that would run them: their failure ends that
  // process alone, and the shell goes on with the rest of the pipeline and the line. Nothing
  // waits for a background process, so its failure is no status of the shell's.
  bool exit_requested = shell.exit_requested;
  unwinding unwind = shell.unwind;
  if (cmd->kind == COMMAND_SIMPLE && !expand_command_words(cmd, &fields)) {
    shell.exit_requested = exit_requested;
    shell.unwind = unwind;
    if (setup.background)
      *status = 0;
    return -1;
  }
  *status = 1;
  if (cmd->kind != COMMAND_SIMPLE || fields.empty() ||
      builtin_named(fields[0].data(), fields[0].size()) != nullptr || function_exists(fields[0])) {
    pid_t pid = fork_shell(true);
    if (pid == 0)
      run_in_child(cmd, fields, setup);
    return pid;
  }
  redirect_plan plan;
  if (setup.background && !redirect_open(0, "/dev/null", O_RDONLY, &plan))
    return -1;
  if (setup.in >= 0)
    plan.actions.push_back({0, setup.in});
  if (setup.out >= 0)
    plan.actions.push_back({1, setup.out});
  pid_t pid = -1;
  if (redirect_prepare(&cmd->redirections, &plan))
    pid = start_program(cmd, fields, plan, setup.background, status);
  redirect_close(&plan);
  return pid;
}
