// The signal dispositions kivsh starts from.
#pragma once

// Gives back their default action to the signals that kivsh needs in that state whatever its
// parent left: SIGCHLD, which ignored would have the system reap the commands before kivsh can
// learn their status. Everything else ignored at entry stays ignored, for kivsh and its commands,
// as in sh (SIGPIPE among them).
void reset_inherited_signals();
