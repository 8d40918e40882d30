// Command substitutions and subshells run in the shell itself, without a child: which parsed
// commands can run so, and running them (a substitution's output captured) with their effects on
// the shell undone, so that the shell is left as a child of its own would have left it.
#pragma once

#include <sys/types.h>

#include <string>

#include "syntax/tree.h"

// What a run in the shell may change besides the shell record, its options and its variables,
// which are always put back.
struct undo_needs {
  bool positional = false; // set, shift
  bool folder = false;     // cd
  bool mask = false;       // umask
};

// Whether every command of the and_or records `and_ors` is one whose effects can be undone, into
// *needs what they may change: builtins marked kUndoable named as written (not a function's
// name), some only with the operands whose effects are known, assignments, and if, case, for,
// { } and ( ) over such commands; no pipe, loop that may not end, or background list.
bool in_shell_possible(list *and_ors, undo_needs *needs);

// Runs `and_ors`, which in_shell_possible accepted, in the shell: its standard output (every
// byte) into *output, its status into *status, as a child of the shell running it would give
// them; then puts back what it changed. False when it could not run so (nothing ran: run it in a
// child instead); true with *interrupted when Ctrl-C interrupted a child it waited for.
bool in_shell_substitute(list *and_ors, const undo_needs &needs, std::string *output, int *status,
                         bool *interrupted);

// Runs `and_ors`, the list of a subshell run in the foreground as a command of its own, in the
// shell when in_shell_possible accepts it: its output straight to the shell's descriptors, its
// status into *status and an interrupt into *interrupted as run_list gives them, which is what a
// child running it would give; then puts back what it changed. False when it cannot (nothing ran).
bool in_shell_subshell(list *and_ors, int *status, bool *interrupted);

// The command that is all of `and_ors` when it is a simple command in the foreground, not negated,
// whose name as written is a program's: no builtin's or function's, nothing in it to expand; else
// null.
command *in_shell_program(list *and_ors);

// Runs the simple command `cmd`, of in_shell_program, with its words expanded in the
// shell (what that changes put back) and the program started with standard output to `out`,
// `spare` closed. The program's pid, or -1 with its status in *status.
pid_t in_shell_start_program(command *cmd, int out, int spare, int *status);

// In a child of the shell: lets the parent's capture of output go, so that the child's own
// substitutions never write into it.
void in_shell_forget();
