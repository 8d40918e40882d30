/* A kiv plugin that needs a function this process does not have, as Echolog.so would in a shell
 * without readline. */
#include <stddef.h>

#include "kiv_plugin.h"

extern void history_function_nobody_defines(void);

static int init(const struct kiv_host_services *services) {
  (void)services;
  history_function_nobody_defines();
  return 1;
}

struct kiv_module_desc kiv_module = {{0, 0}, 1, init, NULL, {NULL, NULL, NULL, NULL, NULL}};
