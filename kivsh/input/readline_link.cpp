// Finds readline's symbols in the library loaded by name, so that kivsh needs no link to it.
#define KIVSH_READLINE_LOADER
#include "input/readline_link.h"

#include <dlfcn.h>
#include <stdlib.h>

#include "error.h"

#define KIVSH_STRING(x) #x
#define KIVSH_NUMBER(x) KIVSH_STRING(x)

namespace {

// The readline of the headers kivsh was built with, by the name its library is installed under.
const char kLibrary[] = "libreadline.so." KIVSH_NUMBER(RL_VERSION_MAJOR);

bool loaded;

[[noreturn]] void cannot_load() {
  report_error("cannot load GNU readline: %s", dlerror());
  exit(2);
}

// The address of `name` as the process binds it, as a T: a program that links readline itself
// holds copies of its variables, which readline's own code then uses.
template <class T> void find(const char *name, T *address) {
  void *found = dlsym(RTLD_DEFAULT, name);
  if (found == nullptr)
    cannot_load();
  *address = reinterpret_cast<T>(found);
}

// Bound lazily: of readline's 400 functions a session calls a few dozen, and binding them all at
// once was a third of a terminal session's start.
readline_symbols load() {
  if (dlopen(kLibrary, RTLD_LAZY | RTLD_GLOBAL) == nullptr)
    cannot_load();
  readline_symbols symbols;
#define KIVSH_FIND(name) find(#name, &symbols.name);
  KIVSH_READLINE_SYMBOLS(KIVSH_FIND)
#undef KIVSH_FIND
  loaded = true;
  return symbols;
}

} // namespace

const readline_symbols &linked_readline() {
  static const readline_symbols symbols = load();
  return symbols;
}

bool readline_loaded() {
  return loaded;
}
