/* A host process without GNU readline loads Echolog.so with immediate binding: the loader must
 * refuse it, naming a history function, instead of letting a later call fail. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
  if (argc != 2)
    return 2;
  void *handle = dlopen(argv[1], RTLD_NOW);
  if (handle != NULL) {
    fprintf(stderr, "loaded without the history functions\n");
    return 1;
  }
  const char *reason = dlerror();
  if (strstr(reason, "undefined symbol: ") == NULL || strstr(reason, "history") == NULL) {
    fprintf(stderr, "unexpected reason: %s\n", reason);
    return 1;
  }
  printf("refused: %s\n", reason);
  return 0;
}
