// Signals by the names sh gives them, for kill and trap.
#pragma once

// The signal's name without SIG, as sh calls it: IO rather than the C library's POLL.
const char *signal_name(int signal);

// The signal `name` names: a number, or a name with or without SIG in any case; -1 when none.
int signal_named(const char *name);
