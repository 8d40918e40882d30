// The shell's variables: an open-addressing hash table from name to record, the records kept in
// the order they were first made so that the environment keeps the order kivsh inherited it in.
// A record is never freed: unset only clears it, so the table's pointers stay valid.
#include "vars.h"

#include <algorithm>
#include <deque>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include "error.h"
#include "options.h"
#include "shell.h"

shell_parameters parameters;

namespace {

struct variable {
  std::string name;
  std::string value;
  bool set = false;
  bool exported = false;
  bool readonly = false;
  unsigned long version = 0; // see var_version
  unsigned saved_in = 0;     // the undo scope (its depth) that last saved this record, 0 for none
};

// The records in the order they were made, a block of them to an allocation. They live as long
// as the process and are never destroyed: freeing each at exit would only delay the end.
std::deque<variable> &records = *new std::deque<variable>;
unsigned long versions_given; // the last version a set or an unset gave a variable

// A record as it was before the first change in an open undo scope: name, value and flags.
struct saved_record {
  variable *var;
  variable before;
};
std::vector<saved_record> journal; // innermost scope's last
unsigned scope_depth;              // the undo scopes open

// A slot of the table: empty while `var` is null. The hash is kept to pass over most other names
// without comparing them.
struct name_slot {
  uint64_t hash;
  variable *var;
};
std::vector<name_slot> table; // a power of two of slots, at most half of them taken

// The environment for programs, and whether it must be rebuilt before it is next handed out.
std::vector<std::string> environment_strings;
std::vector<char *> environment_pointers;
bool environment_stale = true;

// FNV-1a: names are short, and a byte at a time is as fast as anything for them.
uint64_t hash_of(std::string_view name) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : name)
    hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// The slot that holds `name`, or the empty one where it would go; the table is not empty.
name_slot *slot_of(std::string_view name, uint64_t hash) {
  size_t mask = table.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    name_slot *slot = &table[i];
    if (slot->var == nullptr || (slot->hash == hash && slot->var->name.size() == name.size() &&
                                 memcmp(slot->var->name.data(), name.data(), name.size()) == 0))
      return slot;
  }
}

// Doubles the table (or makes its first slots) and puts every record back in it.
void grow_table() {
  std::vector<name_slot> old;
  old.swap(table);
  table.assign(old.empty() ? 64 : 2 * old.size(), name_slot{0, nullptr});
  for (const name_slot &slot : old)
    if (slot.var != nullptr)
      *slot_of(slot.var->name, slot.hash) = slot;
}

variable *find(std::string_view name) {
  if (table.empty())
    return nullptr;
  return slot_of(name, hash_of(name))->var;
}

variable *find_or_make(std::string_view name) {
  if (2 * (records.size() + 1) > table.size())
    grow_table();
  uint64_t hash = hash_of(name);
  name_slot *slot = slot_of(name, hash);
  if (slot->var != nullptr)
    return slot->var;
  variable *made = &records.emplace_back();
  made->name = name;
  *slot = {hash, made};
  return made;
}

// Called before `var` changes: inside an undo scope, the first change keeps what it replaces.
void will_change(variable *var) {
  if (scope_depth == 0 || var->saved_in == scope_depth)
    return;
  journal.push_back({var, *var});
  var->saved_in = scope_depth;
}

// Reports that `var` cannot change. With `ends_script`, as an assignment error: a script ends
// with it, unless a special builtin runs under `command`.
bool refuse_readonly(const variable *var, bool ends_script = true) {
  report_error("%s: is read only", var->name.c_str());
  if (ends_script && !shell.interactive && !shell.special_errors_kept)
    shell.exit_requested = true;
  return false;
}

void set(variable *var, std::string_view value) {
  will_change(var);
  var->value.assign(value.data(), value.size());
  var->set = true;
  var->version = ++versions_given;
  if (var->exported)
    environment_stale = true;
}

} // namespace

void vars_start(char **environment) {
  parameters.shell_pid = getpid();
  for (char **entry = environment; entry != nullptr && *entry != nullptr; entry++) {
    const char *equals = strchr(*entry, '=');
    if (equals == nullptr)
      continue;
    std::string_view name(*entry, equals - *entry);
    // IFS, PPID and OPTIND are the shell's own, as in sh: an inherited IFS would change how
    // every script splits.
    if (name == "IFS" || name == "PPID" || name == "OPTIND")
      continue;
    variable *var = find_or_make(name);
    var->exported = true;
    set(var, equals + 1);
  }
  var_set("IFS", " \t\n");
  var_set("PPID", std::to_string(getppid()));
  var_set("OPTIND", "1");
  for (const char *prompt : {"PS1=kivsh$ ", "PS2=> ", "PS4=+ "})
    if (var_find(std::string_view(prompt, 3)) == nullptr)
      var_set(std::string(prompt, 3), prompt + 4);
}

// ASCII only, whatever the locale says is a letter.
bool is_name(const char *name, size_t length) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (length == 0 || !letter(name[0]))
    return false;
  for (size_t i = 1; i < length; i++)
    if (!letter(name[i]) && !(name[i] >= '0' && name[i] <= '9'))
      return false;
  return true;
}

const std::string *var_find(std::string_view name) {
  variable *var = find(name);
  return var != nullptr && var->set ? &var->value : nullptr;
}

const char *var_get(const std::string &name) {
  const std::string *value = var_find(name);
  return value == nullptr ? nullptr : value->c_str();
}

bool var_set(const std::string &name, const std::string &value) {
  variable *var = find_or_make(name);
  if (var->readonly)
    return refuse_readonly(var);
  if (shell_options[OPTION_ALLEXPORT] && !var->exported) {
    will_change(var);
    var->exported = true;
    environment_stale = true;
  }
  set(var, value);
  return true;
}

bool var_set_by_utility(const std::string &name, const std::string &value) {
  variable *var = find(name);
  if (var != nullptr && var->readonly)
    return refuse_readonly(var, false);
  return var_set(name, value);
}

unsigned long var_version(const std::string &name) {
  variable *var = find(name);
  return var == nullptr ? 0 : var->version;
}

bool var_export(const std::string &name, const char *value) {
  variable *var = find_or_make(name);
  if (value != nullptr && var->readonly)
    return refuse_readonly(var);
  if (!var->exported && var->set)
    environment_stale = true;
  will_change(var);
  var->exported = true;
  if (value != nullptr)
    set(var, value);
  return true;
}

bool var_make_readonly(const std::string &name, const char *value) {
  variable *var = find_or_make(name);
  if (value != nullptr) {
    if (var->readonly)
      return refuse_readonly(var);
    set(var, value);
  }
  will_change(var);
  var->readonly = true;
  return true;
}

bool var_unset(const std::string &name) {
  variable *var = find(name);
  if (var == nullptr)
    return true;
  if (var->readonly)
    return refuse_readonly(var);
  if (var->exported && var->set)
    environment_stale = true;
  will_change(var);
  var->set = false;
  var->exported = false;
  var->value.clear();
  var->version = ++versions_given;
  return true;
}

char *const *var_environment() {
  if (environment_stale) {
    environment_strings.clear();
    for (const variable &var : records)
      if (var.set && var.exported)
        environment_strings.push_back(var.name + '=' + var.value);
    environment_pointers.clear();
    for (std::string &entry : environment_strings)
      environment_pointers.push_back(&entry[0]);
    environment_pointers.push_back(nullptr);
    environment_stale = false;
  }
  return environment_pointers.data();
}

size_t var_scope_begin() {
  scope_depth++;
  return journal.size();
}

void var_scope_end(size_t mark) {
  for (size_t i = journal.size(); i-- > mark;) {
    saved_record &saved = journal[i];
    if (saved.var->exported || saved.before.exported)
      environment_stale = true;
    *saved.var = std::move(saved.before);
  }
  journal.resize(mark);
  scope_depth--;
}

std::vector<variable_view> var_all() {
  std::vector<variable_view> views;
  for (const variable &var : records)
    if (var.set || var.exported || var.readonly)
      views.push_back({&var.name, var.set ? &var.value : nullptr, var.exported, var.readonly});
  std::sort(views.begin(), views.end(),
            [](const variable_view &a, const variable_view &b) { return *a.name < *b.name; });
  return views;
}
