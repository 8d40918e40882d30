// Echolog: records the shell's command lines in the process's GNU history list and prints the
// list for any line that mentions "history".
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <readline/history.h>

#include "kiv_plugin.h"
#include "list.h"

// The shell's services; null until init_plugin.
static const kiv_host_services *kivshell;

// Entry count of the history list. Each state record is a fresh allocation, released here.
static int history_count() {
  HISTORY_STATE *state = history_get_history_state();
  int count = state->length;
  free(state);
  return count;
}

// Prints every history entry, oldest first, behind four spaces. The parse result is unused.
static void processHistoryCommand(list *parsed) {
  (void)parsed;
  HIST_ENTRY **entries = history_list();
  int count = history_count();
  for (int i = 0; i < count; i++)
    printf("    %s\n", entries[i]->line);
}

// Starts the history functions and keeps the shell's services; always succeeds.
static int init_plugin(const kiv_host_services *services) {
  using_history();
  kivshell = services;
  puts("Plugin 'Echolog' initialized...");
  return 1;
}

// Records a line whose parse is not empty, unless it repeats the latest entry, and answers a line
// containing "history" with the listing (result 1). Anything else, and any call before
// init_plugin, gives 0.
static int process_raw_commandLine(char **raw_line) {
  if (raw_line == nullptr || *raw_line == nullptr)
    return 0;
  if (kivshell == nullptr || kivshell->parse_raw_line == nullptr)
    return 0;
  const char *line = *raw_line;
  list *parsed = kivshell->parse_raw_line(line);
  if (parsed == nullptr)
    return 0;
  if (list_empty(parsed)) {
    free(parsed);
    return 0;
  }
  HIST_ENTRY **entries = history_list();
  int count = history_count();
  if (count == 0 || strcmp(entries[count - 1]->line, line) != 0)
    add_history(line);
  int answered = strstr(line, "history") != nullptr;
  if (answered)
    processHistoryCommand(parsed);
  free(parsed);
  return answered;
}

extern "C" {
kiv_module_desc kiv_module = {
    {0, 0}, 1, init_plugin, process_raw_commandLine, {nullptr, nullptr, nullptr, nullptr, nullptr},
};
}
