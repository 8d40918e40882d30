// Ending kivsh the way a signal would have ended it.
#pragma once

// Flushes standard output and ends the process as killed by `signal`, so that its parent sees
// that signal; the exit status 128 + signal stands in should the signal not end it.
[[noreturn]] void exit_as_killed_by(int signal);

// Names a temporary file of kivsh's own that exit_as_killed_by removes, so that a signal that ends
// kivsh while a command works on the file leaves nothing behind; null names none. The name must
// stay valid until it is replaced.
void remove_at_signal_exit(const char *path);
