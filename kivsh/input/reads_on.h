// Which lines leave standard input to kivsh alone.
#pragma once

#include <stddef.h>

// True when kivsh, having handled `line`, surely reads the next line itself, with no program it
// started reading standard input meanwhile: a blank line or a comment, or one simple command
// without redirections that is a builtin which reads nothing and stays in the shell (kLeavesInput
// in builtins.h) or a bare assignment, with no command substitution. False for
// whatever may run a program or end the shell (a syntax error ends a script), and for any line it
// cannot tell about.
bool shell_reads_on(const char *line, size_t length);
