// The session's history list (GNU readline's, which the plugins record lines into and Up
// recalls) as fc reads it, and the entry of the line that is running.
#pragma once

#include "builtins/fc_range.h"

// Notes whether `line`, just offered to the plugins and about to run, is the newest entry now:
// they recorded it, or it repeats the newest.
void history_list_line_offered(const char *line);

// The list as it is now, for fc: empty in a process that has none (a script without plugins).
// Its texts stay valid until the list changes.
fc_history history_list_now();

// Takes the newest entry out of the list when it is the line running. Whether it did.
bool history_list_drop_running_line();
