// The shell's variables and parameters: what $NAME, $$, $0, $1... and "$@" expand to, and the
// environment of the programs kivsh starts ($?, $! and $- are the shell's state: shell.h).
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The special and positional parameters.
struct shell_parameters {
  pid_t shell_pid;                     // $$
  std::vector<std::string> positional; // $1, $2, ...
};
extern shell_parameters parameters;

// Imports `environment` (NAME=value strings) as exported variables; sets $$, and the variables
// the shell starts with: IFS, PPID, OPTIND, and PS1, PS2 and PS4 unless inherited.
void vars_start(char **environment);

// Whether `name` (the `length` bytes at it) is a valid variable name: [A-Za-z_][A-Za-z0-9_]*.
bool is_name(const char *name, size_t length);

// The value of variable `name`, or null when it is unset.
const char *var_get(const std::string &name);

// The same, without making a string of the name: for expansion. Valid until `name` next changes.
const std::string *var_find(std::string_view name);

// Sets variable `name` to `value`; it keeps being exported if it was, and is exported with
// allexport (set -a). False after reporting that `name` is read only, which ends a script.
bool var_set(const std::string &name, const std::string &value);

// A number that each set or unset of `name` makes new, never one given before (an undo scope puts
// back the one it replaced, with the value): what is worked out from a value knows when it is
// stale.
unsigned long var_version(const std::string &name);

// As var_set, for a utility that sets a variable (read, getopts): read only is that utility's
// failure, and the script goes on.
bool var_set_by_utility(const std::string &name, const std::string &value);

// Marks `name` exported, with `value` when not null; an unset name becomes exported once set.
// False as var_set is.
bool var_export(const std::string &name, const char *value);

// Marks `name` read only, first setting it to `value` when not null. False as var_set is.
bool var_make_readonly(const std::string &name, const char *value);

// Unsets variable `name`; a name that is not set is no error. False as var_set is.
bool var_unset(const std::string &name);

// Opens an undo scope: what the variables are now (values, flags and var_version numbers) is put
// back by var_scope_end with the mark returned, as a child of the shell would leave them; what is
// worked out from a value is to be put back with them. Scopes nest; each ends before the one
// around it.
size_t var_scope_begin();
void var_scope_end(size_t mark);

// The exported variables as NAME=value strings ending in a null, for execve; rebuilt only after a
// change, valid until the next change.
char *const *var_environment();

// Every variable in name order, with whether it is exported or read only: for the listings of
// set, export and readonly.
struct variable_view {
  const std::string *name;
  const std::string *value; // null: exported or read only but not set
  bool exported, readonly;
};
std::vector<variable_view> var_all();
