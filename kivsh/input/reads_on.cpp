#include "input/reads_on.h"

#include <stdlib.h>
#include <string.h>

#include "builtins.h"
#include "syntax/parse.h"
#include "syntax/views.h"

namespace {

bool is_quiet(const char *name, size_t length) {
  const builtin_entry *b = builtin_named(name, length);
  return b != nullptr && (b->flags & kLeavesInput);
}

bool is_assignment(const char *word, size_t length) {
  const char *equals = static_cast<const char *>(memchr(word, '=', length));
  if (equals == nullptr || equals == word || (word[0] >= '0' && word[0] <= '9'))
    return false;
  for (const char *c = word; c < equals; c++)
    if (!(*c == '_' || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
          (*c >= '0' && *c <= '9')))
      return false;
  return true;
}

// Whether `cmd` runs in the shell without reading standard input or ending the shell.
bool quiet_in_the_shell(command *cmd) {
  if (cmd->kind == COMMAND_FUNCTION)
    return true;
  if (cmd->kind != COMMAND_SIMPLE || !list_empty(&cmd->redirections))
    return false;
  if (list_empty(&cmd->words))
    return true;
  const char *name = word_list(cmd->words).front().text;
  return is_quiet(name, strlen(name));
}

// The answer for a line of plain words, which the parser would take as one simple command of
// exactly those words, without asking it: 1 or 0; -1 when the line holds anything that quotes,
// expands, redirects or separates, and only the parser can tell.
int plain_line_reads_on(const char *line, size_t length) {
  const char *end = line + length;
  bool named = false, quiet = true;
  for (const char *c = line; c < end;) {
    while (c < end && (*c == ' ' || *c == '\t'))
      c++;
    if (c == end || *c == '#')
      break;
    const char *word = c;
    for (; c < end && *c != ' ' && *c != '\t'; c++)
      if (strchr(";&|<>()`'\"\\$", *c) != nullptr) // NUL among them too
        return -1;
    size_t word_length = c - word;
    if (!named && !is_assignment(word, word_length)) {
      named = true;
      quiet = is_quiet(word, word_length);
    }
  }
  return quiet ? 1 : 0;
}

} // namespace

bool shell_reads_on(const char *line, size_t length) {
  int plain = plain_line_reads_on(line, length);
  if (plain >= 0)
    return plain == 1;
  if (memchr(line, '\0', length) != nullptr || memchr(line, '`', length) != nullptr ||
      memmem(line, length, "$(", 2) != nullptr)
    return false;
  list *tree = parse_line(line, length, nullptr);
  if (tree == nullptr)
    return false;
  command *cmd = list_empty(tree) ? nullptr : sole_command(tree);
  bool reads_on = list_empty(tree) || (cmd != nullptr && quiet_in_the_shell(cmd));
  free(tree);
  return reads_on;
}
