// The builtins of kivsh/builtins/, one family to a file, for the table in builtins.cpp. Each takes
// argv as a builtin does (see builtins.h) and returns its status.
#pragma once

#include <stddef.h>

// set.cpp: set [-abCefhmnuvx] [-o NAME | +o NAME]... [--] [ARG...]; shift [N].
int set_builtin(char **argv);
int shift_builtin(char **argv);

// eval.cpp: eval [ARG...]; . FILE (or source FILE).
int eval_builtin(char **argv);
int dot_builtin(char **argv);

// exec.cpp: exec [COMMAND [ARG...]]: the command in place of the shell; without one, the
// command's redirections stay in the shell (kKeepsRedirections).
int exec_builtin(char **argv);

// readonly.cpp: readonly [-p] [NAME[=value]...].
int readonly_builtin(char **argv);

// read.cpp: read [-r] NAME...
int read_builtin(char **argv);

// printf.cpp: printf FORMAT [ARG...].
int printf_builtin(char **argv);

// umask.cpp: umask [-S] [MASK].
int umask_builtin(char **argv);

// lookup.cpp: command [-p] [-v|-V] NAME [ARG...]; type NAME...; hash [-r] [NAME...].
int command_builtin(char **argv);
int type_builtin(char **argv);
int hash_builtin(char **argv);

// recall.cpp: recall [-fhjrt] [-d DIR] [-H HOST] [-n COUNT] [-s SINCE] [TEXT...]: the commands
// of the history with their start, duration, status and folder.
int recall_builtin(char **argv);

// getopts.cpp: getopts OPTSTRING NAME [ARG...].
int getopts_builtin(char **argv);

// limits.cpp: times; ulimit [-HSa] [-cdfnstv] [LIMIT].
int times_builtin(char **argv);
int ulimit_builtin(char **argv);

// trap.cpp: trap [ACTION CONDITION...], trap -p, trap.
int trap_builtin(char **argv);

// alias.cpp: alias [NAME[=VALUE]...]; unalias [-a] NAME...
int alias_builtin(char **argv);
int unalias_builtin(char **argv);
// fc.cpp: fc -l [-nr] [FIRST [LAST]]; fc -s [OLD=NEW] [FIRST]; fc [-r] [-e EDITOR] [FIRST [LAST]].
int fc_builtin(char **argv);
