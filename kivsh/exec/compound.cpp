#include "exec/compound.h"

#include <fnmatch.h>

#include <iterator>
#include <string>
#include <vector>

#include "exec/in_shell.h"
#include "exec/job_launch.h"
#include "exec/redirect.h"
#include "exec/spawn.h"
#include "expand.h"
#include "options.h"
#include "shell.h"
#include "syntax/views.h"
#include "vars.h"

namespace {

// What a loop does after one of its lists ran.
enum class after_list { go_on, next_round, leave };

// The loop's step after a list: a break or continue meant for an outer loop leaves this one and
// stays on its way; one meant for this loop is taken here.
after_list loop_step(bool interrupted) {
  if (shell.exit_requested || interrupted || shell.unwind == unwinding::returning ||
      shell.unwind == unwinding::abandoning)
    return after_list::leave;
  if (shell.unwind == unwinding::none)
    return after_list::go_on;
  if (--shell.unwind_loops > 0)
    return after_list::leave;
  bool breaking = shell.unwind == unwinding::breaking;
  shell.unwind = unwinding::none;
  return breaking ? after_list::leave : after_list::next_round;
}

bool stopped(bool interrupted) {
  return shell.exit_requested || interrupted || shell.unwind != unwinding::none;
}

clause *first_clause(command *cmd) {
  return &clause_list(cmd->clauses).front();
}

// The condition of if, while or until, run with errexit ignored. Its status.
int run_condition(list *condition, bool *interrupted) {
  errexit_ignored++;
  int status = run_list(condition, interrupted);
  errexit_ignored--;
  return status;
}

// while and until: the body as long as the condition succeeds (while) or fails (until).
int run_loop(command *cmd, bool *interrupted) {
  clause *c = first_clause(cmd);
  bool until = cmd->kind == COMMAND_UNTIL;
  int status = 0;
  shell.loop_depth++;
  for (;;) {
    int condition = run_condition(&c->condition, interrupted);
    after_list step = loop_step(*interrupted);
    if (step == after_list::leave)
      break;
    if (step == after_list::next_round)
      continue;
    if ((condition == 0) == until)
      break;
    status = run_list(&c->body, interrupted);
    if (loop_step(*interrupted) == after_list::leave)
      break;
  }
  shell.loop_depth--;
  return stopped(*interrupted) ? shell.last_status : status;
}

// for NAME in WORDS: the body once for each field of the words, NAME set to it.
int run_for(command *cmd, bool *interrupted) {
  std::vector<std::string> fields;
  if (!expand_fields(&cmd->words, &fields))
    return 1;
  clause *c = first_clause(cmd);
  std::string name = cmd->name;
  int status = 0;
  shell.loop_depth++;
  for (const std::string &field : fields) {
    if (!var_set(name, field)) { // read only: an assignment error, which ends a script
      shell.last_status = status = 2;
      break;
    }
    status = run_list(&c->body, interrupted);
    if (loop_step(*interrupted) == after_list::leave)
      break;
  }
  shell.loop_depth--;
  return stopped(*interrupted) ? shell.last_status : status;
}

// if: the body of the first clause whose condition succeeds, or of the else clause; 0 for none.
int run_if(command *cmd, bool *interrupted) {
  for (clause &c : clause_list(cmd->clauses)) {
    if (!list_empty(&c.condition)) {
      int condition = run_condition(&c.condition, interrupted);
      if (stopped(*interrupted))
        return condition;
      if (condition != 0)
        continue;
    }
    return run_list(&c.body, interrupted);
  }
  return 0;
}

// Whether one of the clause's patterns matches `subject`. False after reporting a failed
// expansion, with *failed set.
bool clause_matches(clause *c, const std::string &subject, bool *failed) {
  std::string pattern;
  for (word &w : word_list(c->patterns)) {
    if (!expand_pattern(w.text, &pattern)) {
      *failed = true;
      return false;
    }
    if (fnmatch(pattern.c_str(), subject.c_str(), 0) == 0)
      return true;
  }
  return false;
}

// case: the list of the first item whose pattern matches, and those after it that ;& leads to.
int run_case(command *cmd, bool *interrupted) {
  std::string subject;
  if (!expand_redirection_target(word_list(cmd->words).front().text, &subject))
    return 1;
  bool failed = false;
  clause_list items(cmd->clauses);
  for (auto item = items.begin(); item != items.end(); ++item) {
    if (!clause_matches(&*item, subject, &failed)) {
      if (failed)
        return 1;
      continue;
    }
    // The matching item's list, and those after it while each ends in ;&.
    int status = 0;
    for (;;) {
      status = list_empty(&item->body) ? 0 : run_list(&item->body, interrupted);
      if (!item->falls_through || stopped(*interrupted) || std::next(item) == items.end())
        return status;
      ++item;
    }
  }
  return 0;
}

// ( list ) in the shell itself when what it changes can be put back, else in a child of the shell,
// waited for.
int run_subshell(command *cmd, bool *interrupted) {
  int status;
  if (in_shell_subshell(&first_clause(cmd)->body, &status, interrupted))
    return status;
  pid_t pid = fork_shell(true);
  if (pid < 0)
    return 2;
  if (pid == 0) {
    bool child_interrupted = false;
    int status = run_list(&first_clause(cmd)->body, &child_interrupted);
    finish_child(status, child_interrupted);
  }
  return job_wait(&pid, 1, interrupted);
}

int run_parts(command *cmd, bool in_child, bool *interrupted) {
  switch (cmd->kind) {
  case COMMAND_SUBSHELL:
    if (!in_child)
      return run_subshell(cmd, interrupted);
    [[fallthrough]];
  case COMMAND_GROUP:
    return run_list(&first_clause(cmd)->body, interrupted);
  case COMMAND_IF:
    return run_if(cmd, interrupted);
  case COMMAND_WHILE:
  case COMMAND_UNTIL:
    return run_loop(cmd, interrupted);
  case COMMAND_FOR:
    return run_for(cmd, interrupted);
  case COMMAND_CASE:
    return run_case(cmd, interrupted);
  case COMMAND_FUNCTION: // a definition: run_command's
  case COMMAND_SIMPLE:
    break;
  }
  return 0;
}

} // namespace

int run_compound(command *cmd, bool in_child, bool *interrupted) {
  if (list_empty(&cmd->redirections))
    return run_parts(cmd, in_child, interrupted);
  redirect_plan plan;
  if (!redirect_prepare(&cmd->redirections, &plan)) {
    redirect_close(&plan);
    return 1;
  }
  std::vector<saved_fd> saved;
  redirect_apply(plan, &saved);
  int status = run_parts(cmd, in_child, interrupted);
  redirect_restore(&saved);
  redirect_close(&plan);
  return status;
}
