// Ending kivsh the way a signal would have ended it.
#pragma once

// Flushes standard output and ends the process as killed by `signal`, so that its parent sees
// that signal; the exit status 128 + signal stands in should the signal not end it.
[[noreturn]] void exit_as_killed_by(int signal);
