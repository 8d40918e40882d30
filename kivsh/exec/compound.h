// Compound commands: groups, subshells, if, the loops and case, run in the shell with their
// redirections; and the lists inside them.
#pragma once

#include "syntax/tree.h"

// Runs the and_or records of `and_ors` in order, setting $? after each pipeline, until they end,
// or a break, continue or return, `exit` or an interrupt stops them. The last status.
int run_list(list *and_ors, bool *interrupted);

// Runs the compound command `cmd` in the shell, its redirections applied for its time; a
// subshell in a child unless `in_child` (already one). Its status.
int run_compound(command *cmd, bool in_child, bool *interrupted);
