#include "input/complete.h"

#include <ctype.h>
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "input/readline_link.h"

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
  size_t count;
  const builtin_entry *builtins = builtin_table(&count);
  for (const builtin_entry *b = builtins; b != builtins + count; b++)
    if (b->name.compare(0, length, prefix) == 0)
      names.emplace_back(b->name);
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

// Characters that a file name must not show bare in a word: blanks, quotes, operators, and those
// that begin an expansion, a pattern, a comment or a history reference.
const char kSpecialInWords[] = " \t\n\\\"'`$|&;<>()*?[#~!";

// The length of the part of `name` that the user typed as an expansion and that stays as typed:
// a leading ~ or ~user up to its '/', and the $NAME or ${NAME} anywhere in the folders.
size_t expansion_at(const char *name, size_t at) {
  if (at == 0 && name[0] == '~') {
    const char *slash = strchr(name, '/');
    return slash != nullptr ? slash - name : 0;
  }
  if (name[at] != '$' || strchr(name + at, '/') == nullptr)
    return 0;
  bool braced = name[at + 1] == '{';
  size_t name_start = at + 1 + braced, end = name_start;
  while (isalnum(static_cast<unsigned char>(name[end])) || name[end] == '_')
    end++;
  if (end == name_start || (braced && name[end] != '}'))
    return 0;
  return end + braced - at;
}

// `path` with each $NAME and ${NAME} replaced by the variable's value, for opening and stating
// the folders that completion reads.
std::string expanded(const char *path) {
  std::string out;
  for (size_t at = 0; path[at] != '\0';) {
    size_t typed = expansion_at(path, at);
    if (typed == 0 || path[at] != '$') {
      out += path[at++];
      continue;
    }
    bool braced = path[at + 1] == '{';
    std::string name(path + at + 1 + braced, typed - 1 - 2 * braced);
    if (const char *value = getenv(name.c_str()))
      out += value;
    at += typed;
  }
  return out;
}

// Readline's quoting of a completed file name, as the shell reads it back: inside the quote the
// user opened, or with backslashes (a newline in single quotes, since backslash-newline joins
// lines). A `!` in double quotes, where it would be a history reference, is set between them
// with a backslash. What the user typed as ~/ or $NAME/ stays as typed.
char *quote_file_name(char *name, int match, char *quote) {
  std::string quoted;
  char opened = quote != nullptr ? *quote : 0;
  if (opened == '\'') {
    quoted = "'";
    for (const char *c = name; *c != '\0'; c++)
      quoted += *c == '\'' ? std::string("'\\''") : std::string(1, *c);
  } else if (opened == '"') {
    quoted = "\"";
    for (const char *c = name; *c != '\0'; c++) {
      if (*c == '!') {
        quoted += "\"\\!\"";
        continue;
      }
      if (strchr("\"\\$`", *c) != nullptr)
        quoted += '\\';
      quoted += *c;
    }
  }
  if (opened != 0) {
    // Readline closes the quote after a file, but leaves it open before the slash it puts after
    // a folder; the line would then go on inside the quote.
    struct stat info;
    if (match == SINGLE_MATCH && stat(expanded(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      quoted += opened;
  } else {
    for (size_t at = 0; name[at] != '\0';) {
      if (size_t typed = expansion_at(name, at)) {
        quoted.append(name + at, typed);
        at += typed;
      } else if (name[at] == '\n') {
        quoted += "'\n'";
        at++;
      } else {
        if (strchr(kSpecialInWords, name[at]) != nullptr)
          quoted += '\\';
        quoted += name[at++];
      }
    }
  }
  return strdup(quoted.c_str());
}

// Readline's dequoting of the word being completed, which begins inside `quote` (0 when none),
// into the file name it stands for.
char *dequote_file_name(char *text, int quote) {
  std::string name;
  for (const char *c = text; *c != '\0'; c++) {
    if (quote == '\'') {
      if (*c == '\'')
        quote = 0;
      else
        name += *c;
    } else if (*c == '\\' && c[1] != '\0' && (quote == 0 || strchr("\"\\$`", c[1]) != nullptr)) {
      name += *++c;
    } else if (*c == '"' && quote != '\'') {
      quote = quote == '"' ? 0 : '"';
    } else if (*c == '\'' && quote == 0) {
      quote = '\'';
    } else {
      name += *c;
    }
  }
  return strdup(name.c_str());
}

// Whether the character at `at` of the line is quoted: escaped by a backslash or inside quotes.
int is_quoted(char *line, int at) {
  char quote = 0;
  for (int i = 0; i < at; i++) {
    if (quote == '\'') {
      if (line[i] == '\'')
        quote = 0;
    } else if (line[i] == '\\') {
      if (++i == at)
        return 1;
    } else if (line[i] == '"' || line[i] == '\'') {
      quote = quote == line[i] ? 0 : quote == 0 ? line[i] : quote;
    }
  }
  return quote != 0;
}

// Readline's hook for the file to stat, named as the user would have it: variables expanded.
int expand_variables(char **path) {
  if (strchr(*path, '$') == nullptr)
    return 0;
  std::string value = expanded(*path);
  free(*path);
  *path = strdup(value.c_str());
  return 1;
}

// Readline's hook for the folder to read, which it passes on as typed once the hook is set: the
// quotes and backslashes taken away, then variables expanded.
int rewrite_folder(char **path) {
  if (!rl_completion_found_quote)
    return expand_variables(path);
  char *name = dequote_file_name(*path, rl_completion_quote_character);
  free(*path);
  *path = name;
  expand_variables(path);
  return 1;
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
  rl_completer_word_break_characters = " \t\n`<>;|&(";
  rl_completer_quote_characters = "'\"";
  rl_filename_quote_characters = kSpecialInWords;
  rl_filename_quoting_function = quote_file_name;
  rl_filename_dequoting_function = dequote_file_name;
  rl_char_is_quoted_p = is_quoted;
  rl_directory_rewrite_hook = rewrite_folder;
  rl_filename_stat_hook = expand_variables;
}
