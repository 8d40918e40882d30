/*
 * Judges a line by parsing it without running it. The answer is true for an empty parse, or for
 * one foreground command without redirections that has no words or is named in kQuietBuiltins.
 * Pipelines, lists and lines that do not parse give false.
 */
#include "reads_on.h"

#include <stdlib.h>
#include <string.h>

#include "syntax/parse.h"

namespace {

const char *const kQuietBuiltins[] = {"cd", "pwd", ":", "true", "false", "echo", "export", "unset"};

// The lone simple command of the parse `tree`, or null when it holds anything else.
command *lone_command(list *tree) {
  // Needs a non-empty tree, which the caller checks first.
  list_elem *first = list_begin(tree);
  if (list_next(first) != list_end(tree))
    return nullptr;
  and_or *only = reinterpret_cast<and_or *>(first);
  list_elem *p = list_begin(&only->pipelines);
  if (only->background || list_next(p) != list_end(&only->pipelines))
    return nullptr;
  list *commands = &reinterpret_cast<pipeline *>(p)->commands;
  list_elem *c = list_begin(commands);
  return list_next(c) == list_end(commands) ? reinterpret_cast<command *>(c) : nullptr;
}

// Whether `cmd` runs in the shell without reading standard input or ending the shell.
bool quiet_in_the_shell(command *cmd) {
  if (!list_empty(&cmd->redirections))
    return false;
  if (list_empty(&cmd->words))
    return true;
  const char *name = reinterpret_cast<word *>(list_begin(&cmd->words))->text;
  for (const char *quiet : kQuietBuiltins)
    if (strcmp(name, quiet) == 0)
      return true;
  return false;
}

} // namespace

bool shell_reads_on(const char *line, size_t length) {
  // Searched for before parsing and wherever they stand, so even a $( inside single quotes gives
  // false.
  if (memchr(line, '\0', length) != nullptr || memchr(line, '`', length) != nullptr ||
      memmem(line, length, "$(", 2) != nullptr)
    return false;
  list *tree = parse_line(line, length, nullptr);
  if (tree == nullptr)
    return false;
  command *cmd = list_empty(tree) ? nullptr : lone_command(tree);
  // Worked out before the free, since cmd points into the tree.
  bool reads_on = list_empty(tree) || (cmd != nullptr && quiet_in_the_shell(cmd));
  free(tree);
  return reads_on;
}
