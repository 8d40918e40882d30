#include "plugins.h"

#include <dlfcn.h>
#include <stdio.h>

#include "output.h"

bool load_plugin(const char *path, const kiv_host_services *services, plugin *loaded) {
  void *handle = dlopen(path, RTLD_NOW);
  if (handle == nullptr) {
    fprintf(stderr, "kivsh: %s\n", dlerror());
    return false;
  }
  dlerror();
  void *module = dlsym(handle, "kiv_module");
  if (module == nullptr) {
    // The loader's reason names the path already.
    const char *reason = dlerror();
    if (reason != nullptr)
      fprintf(stderr, "kivsh: %s\n", reason);
    else
      fprintf(stderr, "kivsh: %s: kiv_module is null\n", path);
    dlclose(handle);
    return false;
  }
  loaded->module = static_cast<kiv_module_desc *>(module);
  bool initialised = loaded->module->init != nullptr && loaded->module->init(services);
  if (!initialised) {
    fflush(stdout);
    fprintf(stderr, "kivsh: %s: the plugin failed to initialise\n", path);
  }
  return initialised;
}

int offer_line(const plugin *plugins, size_t count, char **raw_line) {
  for (size_t i = 0; i < count; i++) {
    int (*hook)(char **) = plugins[i].module->process_raw_commandLine;
    int answered = hook != nullptr && hook(raw_line);
    bool written = flush_output();
    if (answered)
      return written ? 0 : 1;
  }
  return -1;
}
