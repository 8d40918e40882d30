// The signal dispositions kivsh starts from.
#pragma once

// Gives back their default action to the signals that kivsh needs in that state whatever its
// parent left: SIGCHLD, which ignored would have the system reap the commands before kivsh can
// learn their status. Everything else ignored at entry stays ignored, for kivsh and its commands,
// as in sh (SIGPIPE among them), but for the stop signals of jobs under job control. Ignores
// SIGXFSZ, so that kivsh's own writes past the file size limit fail (EFBIG) rather than end it.
// Notes whether the keyboard's signals and SIGXFSZ came ignored.
void reset_inherited_signals();

// Whether `signal` (SIGINT, SIGQUIT or SIGXFSZ) was ignored when kivsh started: its commands then
// start with it ignored too, even where kivsh gives them the default. Safe in a vfork child.
bool ignored_at_entry(int signal);
