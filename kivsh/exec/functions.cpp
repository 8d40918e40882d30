#include "exec/functions.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <unordered_map>

#include "error.h"
#include "exec/compound.h"
#include "shell.h"
#include "syntax/tree_block.h"
#include "syntax/views.h"
#include "vars.h"

namespace {

list *running;
long running_first_line;

struct function {
  list *tree;      // the block the definition is in, held for it
  long first_line; // the script's line the block begins on
  command *body;   // the compound command run by a call
};

// The table lives to the end of the process, past the destructors that run at exit, since the
// blocks of functions still defined are freed with the process only.
std::unordered_map<std::string, function> &functions =
    *new std::unordered_map<std::string, function>;

// A variable as it was before `local` in the running call, to be put back when the call returns.
struct saved_variable {
  std::string name, value;
  bool was_set;
};

// The locals of each call in progress, innermost last.
std::vector<std::vector<saved_variable>> frames;

// How much of the stack calls may use, measured from the first call: room is left for the
// commands a call runs and for reporting.
const char *stack_start;
size_t stack_allowed;

// Whether another call fits on the stack.
bool stack_has_room() {
  char here;
  if (stack_start == nullptr) {
    stack_start = &here;
    rlimit limit;
    size_t size = 8u << 20;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      size = limit.rlim_cur;
    stack_allowed = size > (8u << 20) ? (8u << 20) - (1u << 20) : size - size / 4 - (64u << 10);
  }
  if (&here > stack_start) // a first call from deeper down (inside eval or .) set it too low
    stack_start = &here;
  return static_cast<size_t>(stack_start - &here) < stack_allowed;
}

void restore(std::vector<saved_variable> &frame) {
  for (auto v = frame.rbegin(); v != frame.rend(); ++v) {
    if (v->was_set)
      var_set(v->name, v->value);
    else
      var_unset(v->name);
  }
}

} // namespace

void tree_hold(list *tree) {
  reinterpret_cast<tree_start *>(tree)->holds++;
}

void tree_release(list *tree) {
  int &holds = reinterpret_cast<tree_start *>(tree)->holds;
  if (holds > 0 && --holds > 0)
    return;
  tree_free(tree);
}

void tree_set_running(list *tree, long first_line) {
  running = tree;
  running_first_line = first_line;
}

list *tree_running() {
  return running;
}

long tree_first_line() {
  return running_first_line;
}

void function_define(command *definition) {
  // The body is the one command of the one pipeline of the definition's one clause.
  and_or &body = and_or_list(clause_list(definition->clauses).front().body).front();
  pipeline &only = pipeline_list(body.pipelines).front();
  function f = {running, running_first_line, &command_list(only.commands).front()};
  tree_hold(f.tree);
  auto [at, added] = functions.try_emplace(definition->name, f);
  if (!added) {
    list *old = at->second.tree;
    at->second = f;
    tree_release(old);
  }
}

bool function_exists(const std::string &name) {
  return functions.find(name) != functions.end();
}

void function_unset(const std::string &name) {
  auto at = functions.find(name);
  if (at == functions.end())
    return;
  list *tree = at->second.tree;
  functions.erase(at);
  tree_release(tree);
}

int function_call(std::vector<std::string> &fields, bool *interrupted) {
  auto at = functions.find(fields[0]);
  if (at == functions.end())
    return 127;
  if (!stack_has_room()) {
    report_error("%s: function calls nested too deeply", fields[0].c_str());
    shell.exit_requested = !shell.interactive;
    return 2;
  }
  function f = at->second; // the table may change while it runs
  tree_hold(f.tree);
  list *caller_tree = running;
  long caller_first_line = running_first_line, caller_line = shell.line;
  running = f.tree;
  running_first_line = f.first_line;
  std::vector<std::string> caller_parameters(fields.begin() + 1, fields.end());
  caller_parameters.swap(parameters.positional);
  int caller_loops = shell.loop_depth;
  shell.loop_depth = 0;
  shell.function_depth++;
  frames.emplace_back();
  int status = run_compound(f.body, false, interrupted);
  if (shell.unwind == unwinding::returning) {
    shell.unwind = unwinding::none;
    status = shell.returned; // whatever ! or && made of return's own status on the way
  }
  restore(frames.back());
  frames.pop_back();
  shell.function_depth--;
  shell.loop_depth = caller_loops;
  caller_parameters.swap(parameters.positional);
  running = caller_tree;
  running_first_line = caller_first_line;
  shell.line = caller_line;
  tree_release(f.tree);
  return status;
}

bool function_make_local(const std::string &name) {
  if (frames.empty())
    return false;
  for (const saved_variable &v : frames.back())
    if (v.name == name)
      return true;
  const char *old = var_get(name);
  frames.back().push_back({name, old != nullptr ? old : "", old != nullptr});
  return true;
}
