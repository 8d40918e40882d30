// Which lines leave standard input to kivsh alone.
#pragma once

#include <stddef.h>

// True when kivsh, having handled `line`, surely reads the next line itself, with no program it
// started reading standard input meanwhile: lines that are blank, comments, do not parse or hold a
// NUL, and cd. False for whatever may run a program or end the shell, and for any line it cannot
// tell about.
bool shell_reads_on(const char *line, size_t length);
