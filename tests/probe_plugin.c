/* A kiv plugin that reports what it sees, built once per probe with its own PROBE_NAME. At init it
 * prints the host services it was given and reports through the shell's error reporter; it then
 * prints each line it is offered with the last status, and answers the lines that contain
 * PROBE_ANSWERS. Built with PROBE_INIT_FAILS, its init returns 0. */
#include <stdio.h>
#include <string.h>

#include "kiv_plugin.h"

static const struct kiv_host_services *host;

static int init(const struct kiv_host_services *services) {
  host = services;
  printf("%s: init by %s %s, services version %lu, %lu bytes\n", PROBE_NAME, services->shell_name,
         services->shell_version, (unsigned long)services->interface_version,
         (unsigned long)services->record_size);
  services->report_error(PROBE_NAME ": reporting");
#ifdef PROBE_INIT_FAILS
  return 0;
#else
  return 1;
#endif
}

static int offered(char **raw_line) {
  int answers = strstr(*raw_line, PROBE_ANSWERS) != NULL;
  printf("%s: status %d, %s \"%s\"\n", PROBE_NAME, host->last_status(),
         answers ? "answers" : "passes on", *raw_line);
  return answers;
}

struct kiv_module_desc kiv_module = {{0, 0}, 1, init, offered, {NULL, NULL, NULL, NULL, NULL}};
