/*
 * Gives fc a view of readline's history list, using a flag set when a line is offered and cleared
 * once that line's entry is dropped.
 */
#include "input/history_list.h"

#include <string.h>

#include "input/readline_link.h"

namespace {

// The newest entry is the line that is running.
bool newest_is_running;

} // namespace

void history_list_line_offered(const char *line) {
  newest_is_running = history_loaded() && history_length > 0 &&
                      strcmp(history_list()[history_length - 1]->line, line) == 0;
}

fc_history history_list_now() {
  fc_history now = {{}, 1, false};
  if (!history_loaded())
    return now;
  HIST_ENTRY **entries = history_list();
  for (int i = 0; i < history_length; i++)
    now.texts.push_back(entries[i]->line);
  now.first_number = history_base;
  now.newest_is_fc = newest_is_running && history_length > 0;
  return now;
}

bool history_list_drop_running_line() {
  if (!history_loaded() || !newest_is_running || history_length == 0)
    return false;
  // Cleared so that a second call for the same line cannot remove an older entry.
  newest_is_running = false;
  // The position counts from 0, not from history_base, and the unlinked entry is the caller's to
  // free.
  free_history_entry(remove_history(history_length - 1));
  return true;
}
