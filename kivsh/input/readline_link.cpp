// Finds the symbols of readline and its history library in the libraries loaded by name, so that
// kivsh needs no link to them.
#define KIVSH_READLINE_LOADER
#include "input/readline_link.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <string>

#include "error.h"

#define KIVSH_STRING(x) #x
#define KIVSH_NUMBER(x) KIVSH_STRING(x)

namespace {

// The libraries of the headers kivsh was built with, by the names they are installed under.
const char kHistory[] = "libhistory.so." KIVSH_NUMBER(RL_VERSION_MAJOR);
const char kReadline[] = "libreadline.so." KIVSH_NUMBER(RL_VERSION_MAJOR);

bool history_in;

// Why `library` did not load, as kivsh reports it.
std::string load_failure(const char *library) {
  return std::string("cannot load ") + library + ": " + dlerror();
}

// Ends kivsh with status 2 and `failure`, as load_failure words it.
[[noreturn]] void cannot_load(const std::string &failure) {
  report_error("%s", failure.c_str());
  exit(2);
}

// The address of `name` as the process binds it, as a T: a program that links readline itself
// holds copies of its variables, which readline's own code then uses.
template <class T> void find(const char *library, const char *name, T *address) {
  void *found = dlsym(RTLD_DEFAULT, name);
  if (found == nullptr)
    cannot_load(load_failure(library));
  *address = reinterpret_cast<T>(found);
}

// Loads `library` into the global scope, bound lazily: of readline's 400 functions a session
// calls a few dozen, and binding them all at once was a third of a terminal session's start.
// False when it cannot be loaded, dlerror saying why.
bool open_globally(const char *library) {
  return dlopen(library, RTLD_LAZY | RTLD_GLOBAL) != nullptr;
}

history_symbols load_history() {
  if (!open_globally(kHistory))
    cannot_load(load_failure(kHistory));
  history_symbols symbols;
#define KIVSH_FIND(name) find(kHistory, #name, &symbols.name);
  KIVSH_HISTORY_SYMBOLS(KIVSH_FIND)
#undef KIVSH_FIND
  history_in = true;
  return symbols;
}

// readline holds a copy of the history library of its own, which it reaches only through the
// symbols the process binds: with the history library loaded before it, it uses that one.
readline_symbols load_readline() {
  if (std::string failure = readline_load_failure(); !failure.empty())
    cannot_load(failure);
  readline_symbols symbols;
#define KIVSH_FIND(name) find(kReadline, #name, &symbols.name);
  KIVSH_READLINE_SYMBOLS(KIVSH_FIND)
#undef KIVSH_FIND
  return symbols;
}

} // namespace

const history_symbols &linked_history() {
  static const history_symbols symbols = load_history();
  return symbols;
}

std::string readline_load_failure() {
  linked_history();
  return open_globally(kReadline) ? "" : load_failure(kReadline);
}

const readline_symbols &linked_readline() {
  static const readline_symbols symbols = load_readline();
  return symbols;
}

bool history_loaded() {
  return history_in;
}
