// kivsh's parser: a raw line into words, in one block that one free releases.
#pragma once

#include "list.h"

enum parse_status {
  PARSE_OK,
  PARSE_UNTERMINATED_QUOTE,
  PARSE_TRAILING_BACKSLASH,
  PARSE_NO_MEMORY,
};

// Splits `raw_line` into words: blanks and tabs separate them; single quotes keep everything
// literally; double quotes keep everything but \" and \\, which give " and \; a backslash outside
// quotes keeps the next character literally; '#' at the start of a word comments out the rest.
// Returns one malloc block that begins with a `list` of `kiv_word` records, texts inside the
// block; or null, with the reason in *status when `status` is not null.
list *parse_words(const char *raw_line, parse_status *status);

// What went wrong, for the shell's "syntax error" message.
const char *parse_status_text(parse_status status);
