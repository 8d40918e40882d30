// Loading kiv plugins and offering them each line.
#pragma once

#include "kiv_plugin.h"

struct plugin {
  kiv_module_desc *module;
};

// Loads the shared object at `path` with immediate binding, finds its `kiv_module`, checks that it
// is a whole descriptor of layout 1 (word 2), and initialises it with `services`, leaving what it
// printed for the caller to flush. On failure reports "kivsh: PATH: reason" on standard error and
// returns false.
bool load_plugin(const char *path, const kiv_host_services *services, plugin *loaded);

// Offers the line to each plugin's hook in load order, flushing standard output after each, and
// stops at the first that answers it. The line's status when one did: 0, or 1 when what the
// plugins printed could not be written. -1 when none did.
int offer_line(const plugin *plugins, size_t count, char **raw_line);
