/*
 * Measures the formatted message first, then writes it behind the prefix into one string sized to
 * fit.
 */
#include "error.h"

#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "shell.h"

void report_error(const char *format, ...) {
  std::string text = shell.interactive || shell.line == 0
                         ? std::string("kivsh: ")
                         : shell.name + ": " + std::to_string(shell.line) + ": ";
  if (!shell.interactive && shell.line != 0 && shell.dot_file != nullptr)
    text.append(shell.dot_file).append(": ");
  va_list args, again;
  va_start(args, format);
  // The measuring pass uses up args, so the second needs its own copy.
  va_copy(again, args);
  int length = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  size_t prefix = text.size();
  // The extra byte takes vsnprintf's terminating null, which the newline then overwrites.
  text.resize(prefix + (length > 0 ? length : 0) + 1);
  if (length > 0)
    vsnprintf(&text[prefix], length + 1, format, again);
  va_end(again);
  text.back() = '\n';
  fwrite(text.data(), 1, text.size(), stderr);
}
