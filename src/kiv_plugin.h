/* The records through which the kiv shell and its plugins meet.
 *
 * A plugin exports one `struct kiv_module_desc` named `kiv_module`. The shell loads the plugin,
 * calls `init` once with its `struct kiv_host_services`, then calls `process_raw_commandLine` for
 * every raw command line. The pointer to the line and its text stay the shell's: a plugin reads
 * them and changes neither. Both records are plain rows of pointer-sized slots; new slots are only
 * ever appended at the end, so that older plugins and newer shells keep loading each other. */
#ifndef ECHOLOG_KIV_PLUGIN_H
#define ECHOLOG_KIV_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#include "list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The shell's services, owned by the shell and valid for as long as the plugin is loaded. */
struct kiv_host_services {
  uintptr_t interface_version; /* 1 for this layout */
  size_t record_size;          /* sizeof the shell's record: slots past it do not exist */
  const char *shell_name;      /* e.g. "kivsh", the prefix of the shell's messages */
  const char *shell_version;   /* the shell's version text */
  void (*report_error)(const char *message); /* writes "shell_name: message" on standard error */
  int (*last_status)(void);                  /* exit status of the last command the shell ran */
  /* Parses a NUL-terminated raw line. Returns null when it does not parse, else one malloc block
   * that begins with a `struct list` of what the line parsed into; the caller frees it. The list's
   * members are records of the shell's own (kivsh's syntax tree), and it is empty for a line with
   * no commands, such as a blank or a comment line. */
  struct list *(*parse_raw_line)(const char *raw_line);
};

/* A plugin's descriptor, exported as `kiv_module` and writable. */
struct kiv_module_desc {
  uintptr_t host_reserved[2];  /* words 0-1: the shell's own; plugins leave them 0 */
  uintptr_t interface_version; /* word 2: 1 for this layout */
  /* Called once, before any other entry, with the shell's services; true on success. */
  int (*init)(const struct kiv_host_services *services);
  /* Called with the address of the pointer to each raw line; 1 when the plugin has answered the
   * line itself, 0 when the shell should go on with it. */
  int (*process_raw_commandLine)(char **raw_line);
  void *reserved[5]; /* words 5-9: null */
};

#ifdef __cplusplus
#define KIV_STATIC_ASSERT static_assert
#else
#define KIV_STATIC_ASSERT _Static_assert
#endif
KIV_STATIC_ASSERT(sizeof(struct kiv_module_desc) == 80, "the descriptor is ten 8-byte words");
KIV_STATIC_ASSERT(offsetof(struct kiv_module_desc, init) == 24, "init is word 3");
KIV_STATIC_ASSERT(offsetof(struct kiv_module_desc, process_raw_commandLine) == 32,
                  "the hook is word 4");
KIV_STATIC_ASSERT(offsetof(struct kiv_host_services, parse_raw_line) == 48,
                  "parse_raw_line is the seventh pointer-sized slot");
#undef KIV_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif
