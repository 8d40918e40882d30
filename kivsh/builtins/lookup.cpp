// command, type and hash: what a command name finds, and running one past the shell's own
// meanings of it.
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builtins.h"
#include "builtins/common.h"
#include "builtins/entries.h"
#include "error.h"
#include "exec/functions.h"
#include "exec/job_launch.h"
#include "exec/redirect.h"
#include "exec/remembered_paths.h"
#include "exec/spawn.h"
#include "shell.h"
#include "syntax/parse.h"
#include "vars.h"

namespace {

// POSIX's reserved words, which `type` names as such.
constexpr const char *kReservedWords[] = {"!",    "{",    "}",     "case", "do",  "done",
                                          "elif", "else", "esac",  "fi",   "for", "if",
                                          "in",   "then", "until", "while"};

// What a command name is to the shell, in the order the shell looks.
enum class found_as { alias, keyword, special_builtin, function, builtin, program, nothing };

// What `name` finds: an alias's value or a program's path in *found.
found_as look_up(const char *name, const char *dirs, std::string *found) {
  size_t length;
  if (parsing_hooks.alias_value != nullptr) {
    if (const char *value = parsing_hooks.alias_value(name, strlen(name), &length)) {
      found->assign(value, length);
      return found_as::alias;
    }
  }
  for (const char *word : kReservedWords)
    if (strcmp(word, name) == 0)
      return found_as::keyword;
  const builtin_entry *b = builtin_named(name, strlen(name));
  if (b != nullptr && (b->flags & kSpecialBuiltin))
    return found_as::special_builtin;
  if (function_exists(name))
    return found_as::function;
  if (b != nullptr)
    return found_as::builtin;
  if (strchr(name, '/') != nullptr) {
    *found = name;
    return access(name, X_OK) == 0 ? found_as::program : found_as::nothing;
  }
  int error;
  return locate_program(name, dirs, found, &error) ? found_as::program : found_as::nothing;
}

// The folders of `command -p`: the system's default PATH, which finds every standard utility.
std::string default_path() {
  char dirs[256];
  size_t length = confstr(_CS_PATH, dirs, sizeof dirs);
  return length > 0 && length <= sizeof dirs ? dirs : "/usr/bin:/bin";
}

// command -v / -V and type: each name described, briefly (an alias as the command that defines
// it) or in words. 0 when all were found; else 1 for -v, 127 for the others, as dash has them.
int describe(char **names, bool briefly, const char *dirs) {
  std::string out;
  int status = 0;
  for (char **name = names; *name != nullptr; name++) {
    std::string found;
    found_as kind = look_up(*name, dirs, &found);
    if (kind == found_as::nothing) {
      if (!briefly)
        report_error("%s: not found", *name);
      status = briefly ? 1 : 127;
      continue;
    }
    if (briefly) {
      if (kind == found_as::alias)
        out += "alias " + std::string(*name) + "=" + sh_quoted(found) + "\n";
      else
        out += (kind == found_as::program ? found : std::string(*name)) + "\n";
      continue;
    }
    out += std::string(*name) + " is ";
    switch (kind) {
    case found_as::alias:
      out += "an alias for " + found + "\n";
      break;
    case found_as::keyword:
      out += "a shell keyword\n";
      break;
    case found_as::special_builtin:
      out += "a special shell builtin\n";
      break;
    case found_as::function:
      out += "a shell function\n";
      break;
    case found_as::builtin:
      out += "a shell builtin\n";
      break;
    default:
      out += found + "\n";
    }
  }
  return builtin_print(briefly ? "command" : "type", out) ? status : 1;
}

// Runs argv[0] as a builtin or a program found on `dirs`, never as a function; a special builtin
// loses what is special to it: its errors do not end the shell.
int run_past_functions(char **argv, const char *dirs) {
  const builtin_entry *b = builtin_named(argv[0], strlen(argv[0]));
  if (b != nullptr) {
    bool kept = shell.special_errors_kept;
    shell.special_errors_kept = true;
    int status = b->run(argv);
    shell.special_errors_kept = kept;
    return status;
  }
  int status = 0;
  pid_t pid = spawn_program(argv, var_environment(), dirs, redirect_plan{}, false, &status);
  bool interrupted = false;
  return pid > 0 ? job_wait(&pid, 1, &interrupted) : status;
}

} // namespace

int command_builtin(char **argv) {
  char **arg = argv + 1;
  char mode = 0;
  bool standard_path = false;
  for (; *arg != nullptr && (*arg)[0] == '-' && (*arg)[1] != '\0'; arg++) {
    if (strcmp(*arg, "--") == 0) {
      arg++;
      break;
    }
    for (const char *letter = *arg + 1; *letter != '\0'; letter++) {
      if (*letter == 'p') {
        standard_path = true;
      } else if (*letter == 'v' || *letter == 'V') {
        mode = *letter;
      } else {
        report_error("command: -%c: invalid option", *letter);
        return 2;
      }
    }
  }
  std::string dirs = standard_path ? default_path() : "";
  const char *search = standard_path ? dirs.c_str() : var_get("PATH");
  if (*arg == nullptr)
    return 0;
  if (mode != 0)
    return describe(arg, mode == 'v', search);
  return run_past_functions(arg, search);
}

int type_builtin(char **argv) {
  return describe(argv + 1, false, var_get("PATH"));
}

// Each NAME found on PATH is remembered (a builtin or a function needs no place); -r first
// forgets every place; with no NAME and no -r, the places remembered are listed.
int hash_builtin(char **argv) {
  char **arg = argv + 1;
  bool forget = false;
  for (; *arg != nullptr && (*arg)[0] == '-' && (*arg)[1] != '\0'; arg++) {
    if (strcmp(*arg, "--") == 0) {
      arg++;
      break;
    }
    for (const char *letter = *arg + 1; *letter != '\0'; letter++) {
      if (*letter != 'r') {
        report_error("hash: -%c: invalid option", *letter);
        return 2;
      }
      forget = true;
    }
  }
  if (forget)
    forget_paths();
  if (!forget && *arg == nullptr) {
    std::string out;
    for (const std::string &path : remembered_paths())
      out += path + "\n";
    return builtin_print("hash", out) ? 0 : 1;
  }
  int status = 0;
  for (; *arg != nullptr; arg++) {
    std::string path;
    if (look_up(*arg, var_get("PATH"), &path) == found_as::nothing) {
      report_error("hash: %s: not found", *arg);
      status = 1;
    }
  }
  return status;
}
