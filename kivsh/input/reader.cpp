#include "input/reader.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "error.h"
#include "input/script_reader.h"
#include "input/terminal_reader.h"

namespace {

bool at_terminal;
char *typed_line; // the line read at the terminal last, freed as the next is read

script_reader script; // standard input when it is not a terminal, or a script file
bool script_failed;
bool script_shared = true; // the commands read the same descriptor
long lines_read;

char *read_script_line(size_t *length) {
  char *line = script_read_line(&script, length);
  if (line == nullptr && script.error != 0) {
    report_error("read error: %s", strerror(script.error));
    script_failed = true;
  }
  return line;
}

// A closed standard input is an empty script, as sh takes it; /dev/null in its place also keeps
// the descriptors opened later off 0, where commands would take them for their input.
void keep_input_open() {
  if (fcntl(STDIN_FILENO, F_GETFD) < 0 && errno == EBADF)
    open("/dev/null", O_RDONLY);
}

} // namespace

void reader_start(const terminal_hooks &hooks, script_reads_on reads_on) {
  at_terminal = isatty(STDIN_FILENO);
  if (at_terminal) {
    terminal_reader_start(hooks);
    return;
  }
  keep_input_open();
  script_open(&script, STDIN_FILENO, reads_on);
}

void reader_start_file(int fd, script_reads_on reads_on) {
  keep_input_open();
  script_shared = false;
  script_open(&script, fd, reads_on);
}

bool reader_at_terminal() {
  return at_terminal;
}

char *read_line(size_t *length) {
  char *line;
  if (at_terminal) {
    free(typed_line);
    line = typed_line = read_terminal_line();
    *length = line != nullptr ? strlen(line) : 0;
  } else {
    line = read_script_line(length);
  }
  if (line != nullptr)
    lines_read++;
  return line;
}

void reader_line_continues(line_continues what) {
  if (at_terminal)
    terminal_line_continues(what);
}

long reader_line_number() {
  return lines_read;
}

void reader_release_input() {
  if (!at_terminal && script_shared)
    script_release(&script);
}

void reader_release_unseekable() {
  if (script.source != script_source::seekable)
    reader_release_input();
}

int reader_input_byte(char *c) {
  if (at_terminal || !script_shared || !script_holds_input(&script, STDIN_FILENO))
    return -2;
  int got = script_read_byte(&script, c);
  if (got < 0)
    errno = script.error;
  return got;
}

bool reader_failed() {
  return script_failed;
}

bool reader_after_interrupt() {
  if (at_terminal)
    terminal_command_interrupted();
  return at_terminal;
}
