#include <gtest/gtest.h>

#include <malloc.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "kiv_plugin.h"
#include "list.h"
#include "parse.h"

namespace {

struct ParseCase {
  const char *line;
  std::vector<std::string> words;
  parse_status status;
};

const ParseCase kCases[] = {
    {"", {}, PARSE_OK},
    {" \t ", {}, PARSE_OK},
    {"ls -l  /tmp", {"ls", "-l", "/tmp"}, PARSE_OK},
    {"\tls\t", {"ls"}, PARSE_OK},
    {"echo 'a  b' \"c  d\"", {"echo", "a  b", "c  d"}, PARSE_OK},
    {"'it''s' a\"b\"c", {"its", "abc"}, PARSE_OK},
    {"'\\n $x \"'", {"\\n $x \""}, PARSE_OK},
    {"\"a\\\"b\\\\c\\d'\"", {"a\"b\\c\\d'"}, PARSE_OK},
    {"a\\ b \\'c \\#d \\\\", {"a b", "'c", "#d", "\\"}, PARSE_OK},
    {"'' \"\"", {"", ""}, PARSE_OK},
    {"# whole line", {}, PARSE_OK},
    {"ls # rest", {"ls"}, PARSE_OK},
    {"a#b '#c' \"#d\"", {"a#b", "#c", "#d"}, PARSE_OK},
    {"echo 'open", {}, PARSE_UNTERMINATED_QUOTE},
    {"echo \"open\\\"", {}, PARSE_UNTERMINATED_QUOTE},
    {"echo \\", {}, PARSE_TRAILING_BACKSLASH},
    {"# 'unterminated in a comment", {}, PARSE_OK},
};

TEST(KivshParse, SplitsWordsAndFailsOnOpenQuotesAndTrailingBackslash) {
  for (const ParseCase &c : kCases) {
    SCOPED_TRACE(c.line);
    parse_status status = PARSE_NO_MEMORY;
    list *words = parse_words(c.line, &status);
    EXPECT_EQ(status, c.status);
    if (c.status != PARSE_OK) {
      EXPECT_EQ(words, nullptr);
      continue;
    }
    ASSERT_NE(words, nullptr);
    // Every record and text lies inside the one block.
    const char *block = reinterpret_cast<const char *>(words);
    const char *block_end = block + malloc_usable_size(words);
    std::vector<std::string> got;
    for (list_elem *e = list_begin(words); e != list_end(words); e = list_next(e)) {
      kiv_word *word = reinterpret_cast<kiv_word *>(e);
      EXPECT_TRUE(reinterpret_cast<char *>(word) >= block &&
                  reinterpret_cast<char *>(word + 1) <= block_end);
      EXPECT_TRUE(word->text >= block && word->text + strlen(word->text) < block_end);
      got.push_back(word->text);
    }
    EXPECT_EQ(got, c.words);
    free(words);
  }
}

} // namespace
