#include "builtins.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/common.h"
#include "builtins/entries.h"
#include "error.h"
#include "exec/functions.h"
#include "exec/job_builtins.h"
#include "exec/job_exit.h"
#include "flow_builtins.h"
#include "private_descriptor.h"
#include "shell.h"
#include "test_builtin.h"
#include "vars.h"

namespace {

int colon(char **) {
  return 0;
}

int false_builtin(char **) {
  return 1;
}

// The value of the hex or octal digit `c`, or -1.
int digit_value(char c, int base) {
  int value = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
  return value < base ? value : -1;
}

// Appends `arg` with echo -e's escapes replaced. False once \c asks for nothing more.
bool append_escaped(const char *arg, std::string *out) {
  static const char kNamed[] = "a\ab\be\033f\fn\nr\rt\tv\v\\\\";
  for (const char *c = arg; *c != '\0'; c++) {
    if (*c != '\\' || c[1] == '\0') {
      out->push_back(*c);
      continue;
    }
    char escape = *++c;
    const char *named = escape != '\0' ? strchr(kNamed, escape) : nullptr;
    if (escape == 'c')
      return false;
    if (named != nullptr && (named - kNamed) % 2 == 0) {
      out->push_back(named[1]);
    } else if (escape == '0' || (escape == 'x' && digit_value(c[1], 16) >= 0)) {
      int base = escape == '0' ? 8 : 16, most = escape == '0' ? 3 : 2, value = 0;
      for (int n = 0; n < most && digit_value(c[1], base) >= 0; n++)
        value = value * base + digit_value(*++c, base);
      out->push_back(static_cast<char>(value));
    } else {
      out->push_back('\\');
      out->push_back(escape);
    }
  }
  return true;
}

// echo [-neE]... [ARG...], as bash's: an option is a word of only those letters after its '-'.
int echo(char **argv) {
  bool newline = true, escapes = false;
  char **arg = argv + 1;
  for (; *arg != nullptr && (*arg)[0] == '-' && (*arg)[1] != '\0' &&
         strspn(*arg + 1, "neE") == strlen(*arg + 1);
       arg++) {
    for (const char *letter = *arg + 1; *letter != '\0'; letter++) {
      if (*letter == 'n')
        newline = false;
      else
        escapes = *letter == 'e';
    }
  }
  std::string out;
  for (bool first = true; *arg != nullptr; arg++, first = false) {
    if (!first)
      out.push_back(' ');
    if (!escapes) {
      out.append(*arg);
    } else if (!append_escaped(*arg, &out)) {
      newline = false;
      break;
    }
  }
  if (newline)
    out.push_back('\n');
  return builtin_print("echo", out) ? 0 : 1;
}

// exit [N]: N modulo 256, or the last status without N. With stopped jobs, the first attempt
// only warns.
int exit_builtin(char **argv) {
  if (!job_exit_allowed())
    return 1;
  shell.exit_requested = true;
  if (argv[1] == nullptr)
    return shell.last_status;
  char *end;
  errno = 0;
  long n = strtol(argv[1], &end, 10);
  if (errno != 0 || end == argv[1] || *end != '\0' || n < INT_MIN || n > INT_MAX) {
    report_error("exit: %s: numeric argument required", argv[1]);
    return 2;
  }
  if (argv[2] != nullptr) {
    report_error("exit: too many arguments");
    return 1;
  }
  return static_cast<int>(static_cast<unsigned long>(n) & 0xff);
}

// The folder the shell is in as PWD names it, or as the system does when PWD does not.
std::string current_folder() {
  const std::string *pwd = var_find("PWD");
  if (pwd != nullptr && !pwd->empty() && (*pwd)[0] == '/')
    return *pwd;
  char here[PATH_MAX];
  return getcwd(here, sizeof here) != nullptr ? here : "";
}

// Appends the components of `path` to the absolute *result, resolving . and .. by name and
// dropping repeated slashes.
void append_without_dots(std::string_view path, std::string *result) {
  while (!path.empty()) {
    size_t end = std::min(path.find('/'), path.size());
    std::string_view part = path.substr(0, end);
    if (part == "..")
      result->erase(std::min(result->rfind('/'), result->size()));
    else if (!part.empty() && part != ".")
      result->append("/").append(part);
    path.remove_prefix(std::min(end + 1, path.size()));
  }
}

// Whether the relative `dir` names the same folder from here as from PWD by name: it has no ..
bool same_from_here(const char *dir) {
  for (const char *c = dir; (c = strstr(c, "..")) != nullptr; c += 2)
    if ((c == dir || c[-1] == '/') && (c[2] == '\0' || c[2] == '/'))
      return false;
  return true;
}

// The folder the shell is in, open for fchdir once `cd .` has needed it: going there again then
// walks no path. -1 when not open; closed whenever the shell goes elsewhere.
int this_folder = -1;

// chdir to `path`. False with errno set.
bool enter(const char *path) {
  if (chdir(path) != 0)
    return false;
  if (this_folder >= 0)
    close(this_folder);
  this_folder = -1;
  return true;
}

// cd . : the folder the shell is in, entered again as chdir(".") would, permissions checked.
bool enter_this_folder() {
  if (this_folder < 0) {
    int opened = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0)
      return enter(".");
    this_folder = keep_private(opened);
    if (this_folder < 0)
      return enter(".");
  }
  return fchdir(this_folder) == 0;
}

} // namespace

int folder_keep() {
  return keep_private(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

void folder_return(int kept) {
  if (fchdir(kept) == 0 && this_folder >= 0) {
    close(this_folder);
    this_folder = -1;
  }
  close(kept);
}

namespace {

void set_if_changed(const char *name, const std::string &value) {
  const std::string *old = var_find(name);
  if (old == nullptr || *old != value)
    var_set(name, value);
}

// cd [-L | -P] [--] [DIR | -]: to DIR, to HOME without it, to OLDPWD for '-' (printing it); PWD
// and OLDPWD follow the folders by name, or with -P as the system resolves them.
int cd(char **argv) {
  char **arg = argv + 1;
  bool physical = false;
  for (; *arg != nullptr && (*arg)[0] == '-' && (*arg)[1] != '\0'; arg++) {
    if (strcmp(*arg, "--") == 0) {
      arg++;
      break;
    }
    if (strspn(*arg + 1, "LP") != strlen(*arg + 1)) {
      report_error("cd: %s: invalid option", *arg);
      return 2;
    }
    physical = (*arg)[strlen(*arg) - 1] == 'P';
  }
  const char *dir = *arg;
  if (dir != nullptr && arg[1] != nullptr) {
    report_error("cd: too many arguments");
    return 1;
  }
  const char *variable = dir == nullptr ? "HOME" : strcmp(dir, "-") == 0 ? "OLDPWD" : nullptr;
  if (variable != nullptr && (dir = var_get(variable)) == nullptr) {
    report_error("cd: %s not set", variable);
    return 1;
  }
  if (dir[0] == '\0')
    return 0;
  std::string old = current_folder(), target;
  // DIR as . (or ./., .//) is the folder PWD names: nothing to work out.
  bool here = !physical && dir[0] != '/' && strspn(dir, "./") == strlen(dir) &&
              strstr(dir, "..") == nullptr;
  if (here) {
    target = old;
  } else {
    const char *from = dir[0] == '/' ? dir : old.c_str();
    if (dir[0] != '/')
      append_without_dots(old, &target);
    append_without_dots(dir, &target);
    if (target.empty())
      target = "/";
    // A path that begins with exactly two slashes may name something else: they stay, as in sh.
    if (from[0] == '/' && from[1] == '/' && from[2] != '/')
      target.insert(0, "/");
  }
  // From the folder the shell is in, a path without .. is found the cheaper way.
  bool relative = dir[0] != '/' && !old.empty() && same_from_here(dir);
  if (!(here ? enter_this_folder() : enter(relative || physical ? dir : target.c_str()))) {
    report_error("cd: %s: %s", dir, strerror(errno));
    return 1;
  }
  char resolved[PATH_MAX];
  if (physical && getcwd(resolved, sizeof resolved) != nullptr)
    target = resolved;
  set_if_changed("OLDPWD", old);
  if (!here)
    set_if_changed("PWD", target);
  if (variable != nullptr && variable[0] == 'O')
    return builtin_print("cd", target + "\n") ? 0 : 1;
  return 0;
}

bool names_this_folder(const char *path) {
  struct stat there, here;
  return path != nullptr && path[0] == '/' && stat(path, &there) == 0 && stat(".", &here) == 0 &&
         there.st_dev == here.st_dev && there.st_ino == here.st_ino;
}

// pwd [-L | -P] [--]: the folder as PWD names it while PWD names it, or with -P (the last of the
// two wins) as the system resolves it. Operands are ignored, as in sh.
int pwd(char **argv) {
  bool physical = false;
  for (char **arg = argv + 1; *arg != nullptr && (*arg)[0] == '-' && (*arg)[1] != '\0'; arg++) {
    if (strcmp(*arg, "--") == 0)
      break;
    if (strspn(*arg + 1, "LP") != strlen(*arg + 1)) {
      report_error("pwd: %s: invalid option", *arg);
      return 2;
    }
    physical = (*arg)[strlen(*arg) - 1] == 'P';
  }
  const char *logical = physical ? nullptr : var_get("PWD");
  if (names_this_folder(logical))
    return builtin_print("pwd", std::string(logical) + "\n") ? 0 : 1;
  char here[PATH_MAX];
  if (getcwd(here, sizeof here) == nullptr) {
    report_error("pwd: %s", strerror(errno));
    return 1;
  }
  return builtin_print("pwd", std::string(here) + "\n") ? 0 : 1;
}

// Skips the options of a special builtin at *arg, those in `known` (letters) into *given; false
// after reporting any other, an error that ends a script.
bool take_options(const char *name, const char *known, char ***arg, std::string *given) {
  for (; **arg != nullptr && (**arg)[0] == '-' && (**arg)[1] != '\0'; ++*arg) {
    if (strcmp(**arg, "--") == 0) {
      ++*arg;
      return true;
    }
    for (const char *letter = **arg + 1; *letter != '\0'; letter++) {
      if (strchr(known, *letter) == nullptr) {
        report_error("%s: -%c: invalid option", name, *letter);
        special_builtin_failed(2);
        return false;
      }
      given->push_back(*letter);
    }
  }
  return true;
}

// export [-p] [NAME[=value]...]; without names, every exported variable as export lines.
int export_builtin(char **argv) {
  char **arg = argv + 1;
  std::string given;
  if (!take_options("export", "p", &arg, &given))
    return 2;
  if (*arg == nullptr) {
    std::string listing;
    for (const variable_view &v : var_all())
      if (v.exported)
        listing += "export " + *v.name + (v.value ? "=" + sh_quoted(*v.value) : "") + "\n";
    return builtin_print("export", listing) ? 0 : 1;
  }
  for (; *arg != nullptr; arg++) {
    const char *equals = strchr(*arg, '=');
    size_t length = equals != nullptr ? equals - *arg : strlen(*arg);
    if (!valid_or_reported("export", *arg, length))
      return special_builtin_failed(2);
    if (!var_export(std::string(*arg, length), equals != nullptr ? equals + 1 : nullptr))
      return 2;
  }
  return 0;
}

// unset [-v|-f] NAME...: variables, or with -f functions.
int unset(char **argv) {
  char **arg = argv + 1;
  std::string given;
  if (!take_options("unset", "fv", &arg, &given))
    return 2;
  bool functions = !given.empty() && given.back() == 'f';
  for (; *arg != nullptr; arg++) {
    if (!valid_or_reported("unset", *arg, strlen(*arg)))
      return special_builtin_failed(2);
    if (functions)
      function_unset(*arg);
    else if (!var_unset(*arg))
      return 2;
  }
  return 0;
}

constexpr unsigned kSpecialQuiet = kSpecialBuiltin | kLeavesInput;

// In name order, for the search.
constexpr builtin_entry kEntries[] = {
    {".", dot_builtin, kSpecialBuiltin},
    {":", colon, kSpecialQuiet | kUndoable},
    {"[", test_builtin, kLeavesInput | kUndoable},
    {"alias", alias_builtin, kLeavesInput},
    {"bg", bg_builtin, 0},
    {"break", break_builtin, kSpecialQuiet | kUndoable},
    {"cd", cd, kLeavesInput | kUndoable | kUndoFolder},
    {"command", command_builtin, kUndoable},
    {"continue", continue_builtin, kSpecialQuiet | kUndoable},
    {"echo", echo, kLeavesInput | kUndoable},
    {"eval", eval_builtin, kSpecialBuiltin},
    {"exec", exec_builtin, kSpecialBuiltin | kKeepsRedirections},
    {"exit", exit_builtin, kSpecialBuiltin | kUndoable},
    {"export", export_builtin, kSpecialQuiet | kDeclaration | kUndoable},
    {"false", false_builtin, kLeavesInput | kUndoable},
    {"fc", fc_builtin, 0},
    {"fg", fg_builtin, 0},
    {"getopts", getopts_builtin, kLeavesInput},
    {"hash", hash_builtin, kLeavesInput},
    {"jobs", jobs_builtin, 0},
    {"kill", kill_builtin, 0},
    {"local", local_builtin, kLeavesInput | kDeclaration},
    {"printf", printf_builtin, kLeavesInput | kUndoable},
    {"pwd", pwd, kLeavesInput | kUndoable},
    {"read", read_builtin, 0},
    {"readonly", readonly_builtin, kSpecialQuiet | kDeclaration | kUndoable},
    {"recall", recall_builtin, kLeavesInput},
    {"return", return_builtin, kSpecialQuiet | kUndoable},
    {"set", set_builtin, kSpecialQuiet | kUndoable | kUndoPositional},
    {"shift", shift_builtin, kSpecialQuiet | kUndoable | kUndoPositional},
    {"source", dot_builtin, kSpecialBuiltin}, // bash's name for .
    {"test", test_builtin, kLeavesInput | kUndoable},
    {"times", times_builtin, kSpecialQuiet},
    {"trap", trap_builtin, kSpecialQuiet | kUndoable},
    {"true", colon, kLeavesInput | kUndoable},
    {"type", type_builtin, kLeavesInput | kUndoable},
    {"ulimit", ulimit_builtin, kLeavesInput},
    {"umask", umask_builtin, kLeavesInput | kUndoable | kUndoMask},
    {"unalias", unalias_builtin, kLeavesInput},
    {"unset", unset, kSpecialQuiet | kUndoable},
    {"wait", wait_builtin, 0},
};

constexpr bool in_name_order() {
  for (size_t i = 1; i < std::size(kEntries); i++)
    if (!(kEntries[i - 1].name < kEntries[i].name))
      return false;
  return true;
}
static_assert(in_name_order(), "completion offers the names in order");

// The table by name: each name's bytes as one number, hashed by a multiplication, with linear
// probing. A lookup, done a few times for each command, costs a few instructions. The multiplier
// gives each of today's names a slot of its own; more names would only probe further.
constexpr size_t kLongestName = 8;
constexpr int kSlotBits = 7;
constexpr size_t kSlots = size_t{1} << kSlotBits;
constexpr unsigned char kEmpty = 255;
static_assert(std::size(kEntries) < kSlots / 2 && std::size(kEntries) < kEmpty);

constexpr uint64_t key_of(const char *name, size_t length) {
  uint64_t key = 0;
  for (size_t i = 0; i < length; i++)
    key |= uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  return key;
}

constexpr size_t slot_of(uint64_t key) {
  return (key * 0x71b09f17f38e3419u) >> (64 - kSlotBits);
}

struct name_index {
  uint64_t key[kSlots];
  unsigned char length[kSlots];
  unsigned char entry[kSlots];
};

constexpr name_index index_names() {
  name_index index = {};
  for (unsigned char &entry : index.entry)
    entry = kEmpty;
  for (size_t i = 0; i < std::size(kEntries); i++) {
    std::string_view name = kEntries[i].name;
    uint64_t key = key_of(name.data(), name.size());
    size_t at = slot_of(key);
    while (index.entry[at] != kEmpty)
      at = (at + 1) % kSlots;
    index.key[at] = key;
    index.length[at] = static_cast<unsigned char>(name.size());
    index.entry[at] = static_cast<unsigned char>(i);
  }
  return index;
}

constexpr bool names_fit() {
  for (const builtin_entry &e : kEntries)
    if (e.name.empty() || e.name.size() > kLongestName)
      return false;
  return true;
}
static_assert(names_fit(), "a name is one number of the index");

constexpr name_index kIndex = index_names();

} // namespace

const builtin_entry *builtin_named(const char *name, size_t length) {
  if (length == 0 || length > kLongestName)
    return nullptr;
  uint64_t key = key_of(name, length);
  for (size_t at = slot_of(key); kIndex.entry[at] != kEmpty; at = (at + 1) % kSlots)
    if (kIndex.key[at] == key && kIndex.length[at] == length)
      return &kEntries[kIndex.entry[at]];
  return nullptr;
}

bool builtin_declares(const char *name, size_t length) {
  const builtin_entry *b = builtin_named(name, length);
  return b != nullptr && (b->flags & kDeclaration);
}

const builtin_entry *builtin_table(size_t *count) {
  *count = std::size(kEntries);
  return kEntries;
}

void builtins_start() {
  if (names_this_folder(var_get("PWD")))
    return;
  char here[PATH_MAX];
  if (getcwd(here, sizeof here) != nullptr)
    var_export("PWD", here);
}
