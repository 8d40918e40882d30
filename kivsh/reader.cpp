/*
 * Reads lines through the terminal reader or getline, as reader_start decides once from isatty.
 * That choice is kept in at_terminal, so reader_start must run before the other calls.
 */
#include "reader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "terminal_reader.h"

namespace {

bool at_terminal;

char *read_plain_line(size_t *length) {
  char *line = nullptr;
  size_t capacity = 0;
  ssize_t got = getline(&line, &capacity, stdin);
  // getline may have allocated the buffer even when it fails, so it is freed here too.
  if (got < 0) {
    free(line);
    return nullptr;
  }
  // A last line that ends without a newline is kept whole.
  if (got > 0 && line[got - 1] == '\n')
    line[--got] = '\0';
  *length = static_cast<size_t>(got);
  return line;
}

} // namespace

void reader_start(const char *prompt, void (*on_interrupt)()) {
  at_terminal = isatty(STDIN_FILENO);
  if (at_terminal)
    terminal_reader_start(prompt, on_interrupt);
}

char *read_line(size_t *length) {
  if (!at_terminal)
    return read_plain_line(length);
  char *line = read_terminal_line();
  *length = line != nullptr ? strlen(line) : 0;
  return line;
}

bool reader_after_interrupt() {
  if (at_terminal)
    terminal_command_interrupted();
  return at_terminal;
}
