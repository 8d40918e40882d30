#include "plugins.h"

#include <dlfcn.h>
#include <link.h>
#include <stdio.h>

#include "error.h"
#include "output.h"

namespace {

// The descriptor layout kivsh reads, as word 2 of a descriptor names it.
constexpr uintptr_t kDescriptorLayout = 1;

// Whether `module`, the address of a plugin's kiv_module, can be read as a descriptor: big enough,
// by the size in the plugin's symbol table, and of the layout kivsh reads. Says why not in `why`.
bool readable_descriptor(void *module, char *why, size_t size) {
  Dl_info info;
  void *entry = nullptr;
  if (dladdr1(module, &info, &entry, RTLD_DL_SYMENT) == 0 || entry == nullptr) {
    snprintf(why, size, "kiv_module is not in the plugin's symbol table");
    return false;
  }
  const ElfW(Sym) *symbol = static_cast<const ElfW(Sym) *>(entry);
  if (symbol->st_size < sizeof(kiv_module_desc)) {
    snprintf(why, size, "kiv_module is %zu bytes, too small for a descriptor (%zu)",
             static_cast<size_t>(symbol->st_size), sizeof(kiv_module_desc));
    return false;
  }
  uintptr_t layout = static_cast<kiv_module_desc *>(module)->interface_version;
  if (layout != kDescriptorLayout) {
    snprintf(why, size, "kiv_module has descriptor layout %ju; kivsh reads layout %ju",
             static_cast<uintmax_t>(layout), static_cast<uintmax_t>(kDescriptorLayout));
    return false;
  }
  return true;
}

} // namespace

bool load_plugin(const char *path, const kiv_host_services *services, plugin *loaded) {
  void *handle = dlopen(path, RTLD_NOW);
  if (handle == nullptr) {
    report_error("%s", dlerror());
    return false;
  }
  dlerror();
  void *module = dlsym(handle, "kiv_module");
  if (module == nullptr) {
    // The loader's reason names the path already.
    const char *reason = dlerror();
    if (reason != nullptr)
      report_error("%s", reason);
    else
      report_error("%s: kiv_module is null", path);
    dlclose(handle);
    return false;
  }
  char why[128];
  if (!readable_descriptor(module, why, sizeof why)) {
    report_error("%s: %s", path, why);
    dlclose(handle);
    return false;
  }
  loaded->module = static_cast<kiv_module_desc *>(module);
  bool initialised = loaded->module->init != nullptr && loaded->module->init(services);
  if (!initialised) {
    fflush(stdout);
    report_error("%s: the plugin failed to initialise", path);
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
