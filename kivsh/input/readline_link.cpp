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

[[noreturn]] void cannot_load(const char *library) {
  report_error("%s", load_failure(library).c_str());
  exit(2);
}

// The address of `name` as the process binds it, as a T: a program that links readline itself
// holds copies of its variables, which readline's own code then uses.
template <class T> void find(const char *library, const char *name, T *address) {
  void *found = dlsym(RTLD_DEFAULT, name);
  if (found == nullptr)
    cannot_load(library);
  *address = reinterpret_cast<T>(found);
}

// Loads `library` into the global scope, bound lazily: of readline's 400 functions a session
// calls a few dozen, and binding them all at once was a third of a terminal session's start.
void open_globally(const char *library) {
  if (dlopen(library, RTLD_LAZY | RTLD_GLOBAL) == nullptr)
    cannot_load(library);
}

history_symbols load_history() {
  open_globally(kHistory);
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
  linked_history();
  open_globally(kReadline);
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
  return dlopen(kReadline, RTLD_LAZY | RTLD_GLOBAL) != nullptr ? "" : load_failure(kReadline);
}

const readline_symbols &linked_readline() {
  static const readline_symbols symbols = load_readline();
  return symbols;
}

bool history_loaded() {
  return history_in;
}
