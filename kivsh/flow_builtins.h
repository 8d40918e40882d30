// The builtins of loops and functions: break, continue, return and local. Each takes argv as a
// builtin does (see builtins.h) and returns its status.
#pragma once

// break [N], continue [N]: leaves the N innermost loops (1 without N), or goes on with the next
// round of the Nth; outside a loop they do nothing.
int break_builtin(char **argv);
int continue_builtin(char **argv);

// return [N]: ends the function call with status N, or the last command's status.
int return_builtin(char **argv);

// local NAME[=value]...: variables of the function call, given back their values as it returns.
int local_builtin(char **argv);
