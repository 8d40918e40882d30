// getopts: the options of a script or function, one per call, through OPTIND and OPTARG.
#include <string.h>

#include <string>
#include <vector>

#include "builtins/entries.h"
#include "error.h"
#include "vars.h"

namespace {

// Where the last call left off: OPTIND as it set it, and the letter within that argument.
struct position {
  std::string optind = "1";
  size_t letter = 1;
};
position last;

// Ends the options: NAME='?', OPTIND at the first operand, status 1.
int end_of_options(const std::string &name, size_t index) {
  last = {std::to_string(index), 1};
  var_set_by_utility("OPTIND", last.optind);
  var_unset("OPTARG");
  return var_set_by_utility(name, "?") ? 1 : 2;
}

} // namespace

int getopts_builtin(char **argv) {
  if (argv[1] == nullptr || argv[2] == nullptr) {
    report_error("getopts: usage: getopts OPTSTRING NAME [ARG...]");
    return 2;
  }
  const char *optstring = argv[1];
  std::string name = argv[2];
  if (!is_name(name.data(), name.size())) {
    report_error("getopts: `%s': not a valid identifier", argv[2]);
    return 2;
  }
  std::vector<std::string> args;
  for (char **arg = argv + 3; *arg != nullptr; arg++)
    args.emplace_back(*arg);
  if (argv[3] == nullptr)
    args = parameters.positional;
  const char *optind_value = var_get("OPTIND");
  std::string optind = optind_value != nullptr ? optind_value : "1";
  if (optind != last.optind) // set afresh by the script: start from that argument
    last = {optind, 1};
  long index = strtol(optind.c_str(), nullptr, 10);
  if (index < 1)
    index = 1;
  if (static_cast<size_t>(index) > args.size())
    return end_of_options(name, index);
  const std::string &arg = args[index - 1];
  if (last.letter >= arg.size()) // the arguments changed under the same OPTIND
    last.letter = 1;
  if (last.letter == 1) {
    if (arg.size() < 2 || arg[0] != '-')
      return end_of_options(name, index);
    if (arg == "--")
      return end_of_options(name, index + 1);
  }
  char letter = arg[last.letter];
  bool silent = optstring[0] == ':';
  const char *found = letter != ':' ? strchr(optstring + silent, letter) : nullptr;
  size_t next_letter = last.letter + 1;
  bool argument_ends = next_letter >= arg.size();
  std::string value = std::string(1, letter), optarg;
  bool has_optarg = false;
  if (found == nullptr) {
    if (!silent)
      report_error("getopts: Illegal option -%c", letter);
    value = "?";
    has_optarg = silent;
    optarg = std::string(1, letter);
  } else if (found[1] == ':') {
    if (!argument_ends) {
      optarg = arg.substr(next_letter);
      has_optarg = true;
    } else if (static_cast<size_t>(index) < args.size()) {
      optarg = args[index++];
      has_optarg = true;
    } else {
      if (!silent)
        report_error("getopts: No arg for -%c option", letter);
      value = silent ? ":" : "?";
      has_optarg = silent;
      optarg = std::string(1, letter);
    }
    argument_ends = true;
  }
  if (argument_ends) {
    index++;
    next_letter = 1;
  }
  last = {std::to_string(index), next_letter};
  var_set_by_utility("OPTIND", last.optind);
  if (has_optarg)
    var_set_by_utility("OPTARG", optarg);
  else
    var_unset("OPTARG");
  return var_set_by_utility(name, value) ? 0 : 2;
}
