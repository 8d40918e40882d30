/* A kiv plugin whose descriptor names a layout no kivsh knows: its entries must not be called. */
#include <stdio.h>

#include "kiv_plugin.h"

static int init(const struct kiv_host_services *services) {
  (void)services;
  puts("initialised a descriptor of an unknown layout");
  return 1;
}

struct kiv_module_desc kiv_module = {{0, 0}, 2, init, NULL, {NULL, NULL, NULL, NULL, NULL}};
