#include "complete.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <readline/readline.h>

#include "builtins.h"

namespace {

// Whether the word that begins at `start` of the line being edited is its first.
bool is_first_word(int start) {
  for (int i = 0; i < start; i++)
    if (rl_line_buffer[i] != ' ' && rl_line_buffer[i] != '\t')
      return false;
  return true;
}

// Whether `path` is a file that can be run.
bool is_program(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The builtins and the programs in the folders of PATH whose names begin with `prefix`, as
// execvp looks for them (an empty folder is the current one).
std::vector<std::string> commands_beginning(const char *prefix) {
  size_t length = strlen(prefix);
  std::vector<std::string> names;
  for (const char *const *builtin = builtin_names; *builtin != nullptr; builtin++)
    if (strncmp(*builtin, prefix, length) == 0)
      names.emplace_back(*builtin);
  const char *path = getenv("PATH");
  std::string folders = path != nullptr ? path : "/bin:/usr/bin";
  for (size_t begin = 0; begin <= folders.size();) {
    size_t end = folders.find(':', begin);
    if (end == std::string::npos)
      end = folders.size();
    std::string folder = end > begin ? folders.substr(begin, end - begin) : ".";
    if (DIR *entries = opendir(folder.c_str())) {
      while (dirent *entry = readdir(entries))
        if (strncmp(entry->d_name, prefix, length) == 0 && is_program(folder + "/" + entry->d_name))
          names.emplace_back(entry->d_name);
      closedir(entries);
    }
    begin = end + 1;
  }
  return names;
}

// Readline's generator of command names: the matches one by one, then null.
char *next_command(const char *prefix, int state) {
  static std::vector<std::string> matches;
  static size_t next;
  if (state == 0) {
    matches = commands_beginning(prefix);
    next = 0;
  }
  return next < matches.size() ? strdup(matches[next++].c_str()) : nullptr;
}

char **complete(const char *text, int start, int) {
  if (!is_first_word(start) || strchr(text, '/') != nullptr)
    return nullptr; // readline's own completion of file names
  rl_attempted_completion_over = 1;
  return rl_completion_matches(text, next_command);
}

} // namespace

void complete_commands_and_files() {
  rl_attempted_completion_function = complete;
}
