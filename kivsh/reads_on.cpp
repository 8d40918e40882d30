#include "reads_on.h"

#include <stdlib.h>
#include <string.h>

#include "kiv_plugin.h"
#include "list.h"
#include "parse.h"

bool shell_reads_on(const char *line, size_t length) {
  if (memchr(line, '\0', length) != nullptr)
    return true;
  list *words = parse_words(line, nullptr);
  if (words == nullptr)
    return true;
  bool reads_on =
      list_empty(words) || strcmp(reinterpret_cast<kiv_word *>(list_begin(words))->text, "cd") == 0;
  free(words);
  return reads_on;
}
