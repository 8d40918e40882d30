/*
 * Builds the assertion line expected from a failing CHECK in src/list.cpp, taking its line number
 * from the source at run time. check_line scans the file, using defines to know when it is inside
 * the named function, and check_report puts the number into the report's wording.
 */
#include "check_report.h"

#include <errno.h>
#include <fstream>
#include <stdexcept>

namespace {

// A function's definition starts at column 0 and names the function right before its '('.
bool defines(const std::string &line, const std::string &function) {
  if (line.empty() || line[0] == ' ' || line[0] == '}' || line[0] == '/')
    return false;
  // The character before the match must end a return type: looking for "sort" rejects "list_sort("
  // because '_' precedes it.
  size_t at = line.find(function + "(");
  return at != std::string::npos && (at == 0 || line[at - 1] == ' ' || line[at - 1] == '*');
}

int check_line(const std::string &function, const std::string &text) {
  // If the file cannot be opened, the loop never runs and the throw below reports it.
  std::ifstream source(ECHOLOG_SOURCE_DIR "/src/list.cpp");
  std::string line;
  bool inside = false;
  for (int number = 1; std::getline(source, line); number++) {
    if (defines(line, function))
      inside = true;
    else if (inside && line.rfind("}", 0) == 0)
      inside = false;
    else if (inside && line.find("CHECK(") != std::string::npos &&
             line.find("\"" + text + "\"") != std::string::npos)
      return number;
  }
  throw std::runtime_error("no check \"" + text + "\" in " + function);
}

} // namespace

std::string check_report(const std::string &function, const std::string &text) {
  return std::string(program_invocation_short_name) +
         ": src/list.cpp:" + std::to_string(check_line(function, text)) + ": " + function +
         ": Assertion `" + text + "' failed.\n";
}
