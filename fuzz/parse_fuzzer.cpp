// kivsh's parser on arbitrary text: it never crashes; a success is one block holding every record
// and text, with valid links, whose words parse back the same when quoted; a failure is null.
#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "kiv_plugin.h"
#include "list.h"
#include "parse.h"

namespace {

// The words of a parse result, checking its layout on the way.
std::vector<std::string> words_of(list *words) {
  const char *block = reinterpret_cast<const char *>(words);
  const char *end = block + malloc_usable_size(words);
  auto inside = [&](const void *p, size_t size) {
    const char *c = static_cast<const char *>(p);
    return c >= block && c + size <= end;
  };
  std::vector<std::string> texts;
  list_elem *prev = list_head(words);
  for (list_elem *e = list_begin(words); e != list_end(words); e = list_next(e)) {
    kiv_word *word = reinterpret_cast<kiv_word *>(e);
    if (!inside(word, sizeof *word) || e->prev != prev || !inside(word->text, 1) ||
        !inside(word->text, strlen(word->text) + 1))
      abort();
    texts.push_back(word->text);
    prev = e;
  }
  if (list_rbegin(words) != prev)
    abort();
  return texts;
}

// Each word in single quotes, a quote itself as \', joined by blanks.
std::string quoted(const std::vector<std::string> &words) {
  std::string line;
  for (const std::string &word : words) {
    line += "'";
    for (char c : word)
      line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += "' ";
  }
  return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string line(reinterpret_cast<const char *>(data), size);
  parse_status status = PARSE_OK;
  list *words = parse_words(line.c_str(), &status);
  if (words == nullptr) {
    if (status == PARSE_OK)
      abort();
    return 0;
  }
  if (status != PARSE_OK)
    abort();
  std::vector<std::string> texts = words_of(words);
  free(words);

  list *again = parse_words(quoted(texts).c_str(), &status);
  if (again == nullptr || words_of(again) != texts)
    abort();
  free(again);
  return 0;
}
