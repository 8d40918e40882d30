/*
 * Splits a line by running one scanner twice: the first pass finds syntax errors and counts words
 * and text bytes, the second fills a block of exactly that size. The list head comes first in the
 * block, then the records, then the texts, so freeing the returned list releases everything. For
 * example, a 'b c' counts 2 words and 6 text bytes.
 */
#include "parse.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "kiv_plugin.h"

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Where a scan writes; null texts and words while counting.
struct word_sink {
  list *words;
  kiv_word *next_word;
  char *next_text;
};

struct word_counts {
  size_t words;
  size_t text_bytes; // NULs included
};

// Reads the line once, counting words and text bytes into *counts, and, when `sink` is not null,
// writing them there as well. The two passes share this one scanner, so they cannot disagree.
parse_status scan(const char *line, word_counts *counts, word_sink *sink) {
  *counts = {0, 0};
  const char *c = line;
  for (;;) {
    while (is_blank(*c))
      c++;
    // Tested only where a word would begin, so a#b stays one word.
    if (*c == '\0' || *c == '#')
      return PARSE_OK;
    // The word is recorded before its characters are read, so '' still yields a word, with an
    // empty text.
    if (sink) {
      sink->next_word->text = sink->next_text;
      list_push_back(sink->words, &sink->next_word->elem);
      sink->next_word++;
    }
    counts->words++;
    while (*c != '\0' && !is_blank(*c)) {
      char quote = 0;
      if (*c == '\'' || *c == '"')
        quote = *c++;
      // Runs once for an unquoted character but up to the closing quote for a quoted run; the
      // outer loop then carries on the same word, so a"b c"d gives ab cd.
      do {
        char literal;
        if (quote == 0) {
          if (*c == '\\' && *++c == '\0')
            return PARSE_TRAILING_BACKSLASH;
          literal = *c++;
        } else if (*c == '\0') {
          return PARSE_UNTERMINATED_QUOTE;
        } else if (*c == quote) {
          c++;
          break;
        } else {
          if (quote == '"' && *c == '\\' && (c[1] == '"' || c[1] == '\\'))
            c++;
          literal = *c++;
        }
        if (sink)
          *sink->next_text++ = literal;
        counts->text_bytes++;
      } while (quote != 0);
    }
    if (sink)
      *sink->next_text++ = '\0';
    counts->text_bytes++;
  }
}

} // namespace

list *parse_words(const char *raw_line, parse_status *status) {
  parse_status ignored;
  if (status == nullptr)
    status = &ignored;
  word_counts counts;
  *status = scan(raw_line, &counts, nullptr);
  if (*status != PARSE_OK)
    return nullptr;
  // Dividing the room left avoids the overflow that multiplying the word count could cause.
  if (counts.words > (SIZE_MAX - sizeof(list) - counts.text_bytes) / sizeof(kiv_word)) {
    *status = PARSE_NO_MEMORY;
    return nullptr;
  }
  char *block = static_cast<char *>(
      malloc(sizeof(list) + counts.words * sizeof(kiv_word) + counts.text_bytes));
  if (block == nullptr) {
    *status = PARSE_NO_MEMORY;
    return nullptr;
  }
  list *words = reinterpret_cast<list *>(block);
  list_init(words);
  kiv_word *records = reinterpret_cast<kiv_word *>(block + sizeof(list));
  word_sink sink = {words, records, reinterpret_cast<char *>(records + counts.words)};
  // The status can be ignored: this same line has already passed the counting scan.
  scan(raw_line, &counts, &sink);
  return words;
}

const char *parse_status_text(parse_status status) {
  switch (status) {
  case PARSE_OK:
    return "no error";
  case PARSE_UNTERMINATED_QUOTE:
    return "unterminated quote";
  case PARSE_TRAILING_BACKSLASH:
    return "trailing backslash";
  case PARSE_NO_MEMORY:
    return "out of memory";
  }
  return "unknown error";
}
