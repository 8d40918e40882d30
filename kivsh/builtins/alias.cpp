// alias and unalias: the table of aliases, which the parser reads as it reads a command name.
#include <string.h>

#include <map>
#include <string>

#include "builtins/common.h"
#include "builtins/entries.h"
#include "error.h"
#include "syntax/parse.h"

namespace {

// Name to value, in name order for the listing.
std::map<std::string, std::string, std::less<>> aliases;

// The line `alias` shows for one alias: name='value', which sh reads back as the same alias.
std::string listing(const std::string &name, const std::string &value) {
  return name + "=" + sh_quoted(value) + "\n";
}

// The value of the alias `name` (the `length` bytes at it), its length in *value_length; null
// when there is none. Valid until the next alias or unalias.
const char *alias_value(const char *name, size_t length, size_t *value_length) {
  auto found = aliases.find(std::string_view(name, length));
  if (found == aliases.end())
    return nullptr;
  *value_length = found->second.size();
  return found->second.data();
}

// Hands the parser the table while it holds an alias, and nothing while it is empty: the
// parser's look at a command name for an alias otherwise took a tenth of a simple command's time.
void offer_aliases() {
  parsing_hooks.alias_value = aliases.empty() ? nullptr : alias_value;
}

} // namespace

int alias_builtin(char **argv) {
  char **arg = argv + 1;
  if (*arg != nullptr && strcmp(*arg, "--") == 0)
    arg++;
  if (*arg == nullptr) {
    std::string out;
    for (const auto &[name, value] : aliases)
      out += listing(name, value);
    return builtin_print("alias", out) ? 0 : 1;
  }
  int status = 0;
  std::string out;
  for (; *arg != nullptr; arg++) {
    if (const char *equals = strchr(*arg, '='); equals != nullptr && equals != *arg) {
      aliases[std::string(*arg, equals - *arg)] = equals + 1;
      offer_aliases();
      continue;
    }
    auto found = aliases.find(std::string_view(*arg));
    if (found == aliases.end()) {
      report_error("alias: %s not found", *arg);
      status = 1;
    } else {
      out += listing(found->first, found->second);
    }
  }
  return builtin_print("alias", out) ? status : 1;
}

int unalias_builtin(char **argv) {
  char **arg = argv + 1;
  if (*arg != nullptr && strcmp(*arg, "-a") == 0) {
    aliases.clear();
    offer_aliases();
    return 0;
  }
  if (*arg != nullptr && strcmp(*arg, "--") == 0)
    arg++;
  if (*arg == nullptr) {
    report_error("unalias: usage: unalias [-a] name...");
    return 2;
  }
  int status = 0;
  for (; *arg != nullptr; arg++) {
    auto found = aliases.find(std::string_view(*arg));
    if (found == aliases.end()) {
      report_error("unalias: %s not found", *arg);
      status = 1;
    } else {
      aliases.erase(found);
    }
  }
  offer_aliases();
  return status;
}
