/*
 * Expands history references in command lines and checks both the kind of result and the text,
 * which is the new line on success and the error message on failure. A small helper presents a
 * vector of entries as a numbered history, and the tables run against the same five entries,
 * numbered from 10. Most tests give each line a fresh memory of past searches and substitutions,
 * so their cases are independent; the last one shares a single memory, so there the order of the
 * lines matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/history_expand.h"

// How a failed case shows the result it got.
void PrintTo(expansion_result result, std::ostream *out) {
  // Indexed by the enumerator's value, so the order must follow that of the enumeration. The
  // function sits outside the unnamed namespace because GoogleTest finds it through the namespace
  // of its argument type.
  const char *const names[] = {"unchanged", "expanded", "print_only", "failed"};
  *out << names[static_cast<int>(result)];
}

namespace {

// A history list numbered from `first`, as the history list holds it after older entries left.
history_events events_of(const std::vector<std::string> &entries, long first = 1) {
  // With no entries `last` ends up one below `first`, 0 against 1, and that is how an empty
  // history looks.
  history_events events;
  events.first = first;
  events.last = first + static_cast<long>(entries.size()) - 1;
  // The vector is captured by reference and the views point into its strings, so it must outlive
  // the result; a temporary must not be passed. Asking for a number outside the list makes at()
  // throw, which fails the test.
  events.text = [&entries, first](long number) -> std::string_view {
    return entries.at(number - first);
  };
  return events;
}

// Entry 14 is the previous one, what !! means. Entry 12 packs quotes, operators and substitutions
// together to test how an entry is cut into words, entry 11 has a path for the modifiers, and
// entry 13 has "main" twice to show which one a substitution changes.
const std::vector<std::string> kEntries = {
    "pwd",                                               // 10
    "ls -l /tmp/a/b.c",                                  // 11
    "echo \"a b\" c>out 2>&1;x|y&&z $(d e) `f g` 'h i'", // 12
    "grep -n main src/main.cpp",                         // 13
    "echo one two three",                                // 14
};

std::string repeated(const std::string &text, int times) {
  std::string line;
  while (times-- > 0)
    line += text;
  return line;
}

const expansion_result kUnchanged = expansion_result::unchanged;
const expansion_result kExpanded = expansion_result::expanded;
const expansion_result kPrintOnly = expansion_result::print_only;
const expansion_result kFailed = expansion_result::failed;

// Each reference a line can hold, against the entries above (numbered 10 to 14), as bash
// expands it: the expanded line, or the error that runs nothing of it.
TEST(HistoryExpansion, ExpandsEachReferenceAsBashDoes) {
  // Negative numbers count back from the line being typed, which would be 15: !-4 is 11, while !-6
  // is 9 and !-0 is 15, both outside the list. A text picks the newest entry that fits, so !ec is
  // 14 and not 12.
  const struct {
    // Words count from 0 and operators are words of their own: in entry 12, 3 is ">", 5 is "2>&1"
    // and 7-9 is "x | y". A range left open, as in 2-, stops before the last word, while 2*
    // includes it. A % stands for the word the last ?text? search matched, so !ls% still gives
    // "two".
    std::string line;
    expansion_result result;
    // In a replacement & stands for the old text, so [&&] becomes [twotwo], and \& is a plain &.
    // Two cases grow without bound: each !# doubles the line, 40 times over from 5 characters, and
    // each :g& turns one o into eight, which from three o's would reach 3 x 8^11, about 25
    // billion.
    std::string text;
  } cases[] = {
      {"echo plain", kUnchanged, "echo plain"},
      {"", kUnchanged, ""},
      // events
      {"!!", kExpanded, "echo one two three"},
      {"!! | wc", kExpanded, "echo one two three | wc"},
      {"echo x!!y", kExpanded, "echo xecho one two threey"},
      {"!11", kExpanded, "ls -l /tmp/a/b.c"},
      {"!13x", kExpanded, "grep -n main src/main.cppx"},
      {"!-1", kExpanded, "echo one two three"},
      {"!-4", kExpanded, "ls -l /tmp/a/b.c"},
      {"!ls", kExpanded, "ls -l /tmp/a/b.c"},
      {"!ec", kExpanded, "echo one two three"},
      {"!gr;!l", kExpanded, "grep -n main src/main.cpp;ls -l /tmp/a/b.c"},
      {"!?main?", kExpanded, "grep -n main src/main.cpp"},
      {"!?a b", kExpanded, "echo \"a b\" c>out 2>&1;x|y&&z $(d e) `f g` 'h i'"},
      {"!?n.c?x", kExpanded, "grep -n main src/main.cppx"},
      {"echo !#", kExpanded, "echo echo "},
      // events not found
      {"!foo", kFailed, "!foo: event not found"},
      {"echo !9", kFailed, "!9: event not found"},
      {"!15", kFailed, "!15: event not found"},
      {"!0", kFailed, "!0: event not found"},
      {"!-0", kFailed, "!-0: event not found"},
      {"!-6", kFailed, "!-6: event not found"},
      {"!99999999999999999999", kFailed, "!99999999999999999999: event not found"},
      {"!?nowhere?", kFailed, "!?nowhere?: event not found"},
      {"echo ok; !nope; echo !!", kFailed, "!nope: event not found"},
      // word designators, of the previous entry and of others
      {"echo !$", kExpanded, "echo three"},
      {"echo !^", kExpanded, "echo one"},
      {"echo !*", kExpanded, "echo one two three"},
      {"echo !:2", kExpanded, "echo two"},
      {"echo !!:0", kExpanded, "echo echo"},
      {"echo !!$ !!^", kExpanded, "echo three one"},
      {"echo !!:1-2", kExpanded, "echo one two"},
      {"echo !!:-2", kExpanded, "echo echo one two"},
      {"echo !!:2-", kExpanded, "echo two"},
      {"echo !!:1-$", kExpanded, "echo one two three"},
      {"echo !!:2*", kExpanded, "echo two three"},

      {"echo !pwd:* !pwd:0*", kExpanded, "echo  pwd"},
      {"echo !ls:2", kExpanded, "echo /tmp/a/b.c"},
      {"echo !12:1 !12:2 !12:3 !12:4 !12:5 !12:6", kExpanded, "echo \"a b\" c > out 2>&1 ;"},
      {"echo !12:7-9 !12:10-", kExpanded, "echo x | y && z $(d e) `f g`"},
      {"echo !12:$", kExpanded, "echo 'h i'"},
      {"echo !$!$", kExpanded, "echo threethree"},
      {"echo !^-", kExpanded, "echo one two"},
      {"echo !!:1-2$", kExpanded, "echo one two$"},
      {"echo !?two?%", kExpanded, "echo two"},
      {"echo !?o?% !ls%", kExpanded, "echo two two"},
      {"echo !%", kExpanded, "echo "},
      {"!!:5", kFailed, ":5: bad word specifier"},
      {"!!:3-2", kFailed, ":3-2: bad word specifier"},
      {"!!:4*", kFailed, ":4*: bad word specifier"},
      {"!ls^ !ls:3", kFailed, ":3: bad word specifier"},
      // modifiers
      {"echo !11:$:h", kExpanded, "echo /tmp/a"},
      {"echo !11:$:t", kExpanded, "echo b.c"},
      {"echo !11:$:r", kExpanded, "echo /tmp/a/b"},
      {"echo !11:$:e", kExpanded, "echo .c"},
      {"echo !11:$:t:r", kExpanded, "echo b"},
      {"echo !!:1:h", kExpanded, "echo one"},
      {"!!:q", kExpanded, "'echo one two three'"},
      {"!12:$:q", kExpanded, "''\\''h i'\\'''"},
      {"!!:x", kExpanded, "'echo' 'one' 'two' 'three'"},
      {"!!:q:q", kExpanded, "'echo one two three'"},
      {"!11:x:h", kExpanded, "'ls' '-l' '/tmp/a'"},
      {"echo !#:x", kExpanded, "echo 'echo'"},
      {"!#:x", kExpanded, "''"},
      {"!!:s/o/0/", kExpanded, "ech0 one two three"},
      {"!!:gs/o/0/", kExpanded, "ech0 0ne tw0 three"},
      {"!!:as/e/E", kExpanded, "Echo onE two thrEE"},
      {"!!:s/two/[&&]/", kExpanded, "echo one [twotwo] three"},
      {"!!:s/two/\\&/", kExpanded, "echo one & three"},
      {"!!:s|one|a/b|", kExpanded, "echo a/b two three"},
      {"!!:s/one/\\//", kExpanded, "echo / two three"},
      {"!!:s/one/1/:s/two/2/ x", kExpanded, "echo 1 2 three x"},
      {"!!:s/zz/y/", kFailed, ":s/zz/y/: substitution failed"},
      {"!!:s", kFailed, ":s: substitution failed"},
      {"!!:&", kFailed, ":&: substitution failed"},
      {"!!:z", kFailed, "z: unrecognized history modifier"},
      {"scp !11:$:/tmp", kFailed, "/: unrecognized history modifier"},
      {"!!:p", kPrintOnly, "echo one two three"},
      {"echo !!:1:p", kPrintOnly, "echo one"},
      // quick substitution
      {"^one^1", kExpanded, "echo 1 two three"},
      {"^one^1^", kExpanded, "echo 1 two three"},
      {"^one^1^ four", kExpanded, "echo 1 two three four"},
      {"^one^1^:p", kPrintOnly, "echo 1 two three"},
      {"^o^", kExpanded, "ech one two three"},
      {"^zz^y", kFailed, ":s^zz^y: substitution failed"},
      {"^zz^", kFailed, ":s^zz^: substitution failed"},
      {"echo ^one^1", kUnchanged, "echo ^one^1"},
      // lines that would double until memory runs out
      {"echo " + repeated("!#", 40), kFailed, "!#: expanded line too long"},
      {"!!:gs/o/oooooooo/" + repeated(":g&", 10), kFailed, ":g&: expanded line too long"},
      // what stays as written
      {"echo ! a", kUnchanged, "echo ! a"},
      {"echo !", kUnchanged, "echo !"},
      {"[ x != y ]", kUnchanged, "[ x != y ]"},
      {"echo !(x)", kUnchanged, "echo !(x)"},
      {"echo '!!' 'a!b'", kUnchanged, "echo '!!' 'a!b'"},
      {"echo \"it's !!\"", kExpanded, "echo \"it's echo one two three\""},
      {"echo \"a!\" \"!\"", kUnchanged, "echo \"a!\" \"!\""},
      {"echo \\!! \"\\!!\"", kUnchanged, "echo \\!! \"\\!!\""},
      {"echo \\\\!! \\'!!", kExpanded, "echo \\\\echo one two three \\'echo one two three"},
      {"echo $! ${!x}", kUnchanged, "echo $! ${!x}"},
      {"ls [!a]*", kUnchanged, "ls [!a]*"},
      {"echo hi # !! here", kUnchanged, "echo hi # !! here"},
      {"echo a#!!", kExpanded, "echo a#echo one two three"},
      {"echo '!!", kUnchanged, "echo '!!"},
  };
  // Numbering from 10 keeps event numbers apart from positions in the vector: event 12 is at index
  // 2.
  const history_events events = events_of(kEntries, 10);
  for (const auto &c : cases) {
    // New for each case, so `!!:&` finds no substitution to repeat and fails, and !% finds no
    // search and gives nothing, whatever cases came before.
    history_memory memory;
    history_expansion expansion = expand_history(c.line, events, &memory);
    EXPECT_EQ(expansion.result, c.result) << c.line;
    EXPECT_EQ(expansion.text, c.text) << c.line;
  }
}

// A line that goes on with a quote the lines before it left open starts inside it: nothing is
// expanded until a single quote closes, and as in double quotes until a double quote does.
TEST(HistoryExpansion, LineBegunInAnOpenQuoteStartsInsideIt) {
  // In the second case the first !! is still inside the quote and stays, the second comes after it
  // and expands. A ^ at the start is no quick substitution inside a single quote. Within double
  // quotes an apostrophe opens nothing and # starts no comment, so the !! after them expands.
  const struct {
    open_quote quote;
    std::string line;
    expansion_result result;
    std::string text;
  } cases[] = {
      {open_quote::single, "b!x'", kUnchanged, "b!x'"},
      {open_quote::single, "a!!' !!", kExpanded, "a!!' echo one two three"},
      {open_quote::single, "^a^b'", kUnchanged, "^a^b'"},
      {open_quote::double_quoted, "it's !!\"", kExpanded, "it's echo one two three\""},
      {open_quote::double_quoted, "a!\" '!!'", kUnchanged, "a!\" '!!'"},
      {open_quote::double_quoted, "# !!\"", kExpanded, "# echo one two three\""},
  };
  const history_events events = events_of(kEntries, 10);
  for (const auto &c : cases) {
    history_memory memory;
    // The other tests leave out the last argument, and their lines start outside any quote.
    history_expansion expansion = expand_history(c.line, events, &memory, c.quote);
    EXPECT_EQ(expansion.result, c.result) << c.line;
    EXPECT_EQ(expansion.text, c.text) << c.line;
  }
}

// An empty history has no event for any reference, the previous one included.
TEST(HistoryExpansion, EmptyHistoryHasNoEvent) {
  // The message names the event without its word designator, so !$ is reported as "!". The quick
  // form works on the previous entry and is therefore reported as "!!".
  const struct {
    std::string line;
    std::string error;
  } cases[] = {
      {"!!", "!!: event not found"}, {"!$", "!: event not found"},    {"!1", "!1: event not found"},
      {"!x", "!x: event not found"}, {"^a^b", "!!: event not found"},
  };
  // A named vector, because the history made from it keeps a reference to it.
  const std::vector<std::string> none;
  for (const auto &c : cases) {
    history_memory memory;
    history_expansion expansion = expand_history(c.line, events_of(none), &memory);
    EXPECT_EQ(expansion.result, kFailed) << c.line;
    EXPECT_EQ(expansion.text, c.error) << c.line;
  }
}

// A substitution and a search are remembered for the lines after: `:&` repeats the one, an empty
// old text stands for it, or for the text searched for when there was none.
TEST(HistoryExpansion, SubstitutionAndSearchAreRememberedForLaterLines) {
  const history_events events = events_of(kEntries, 10);
  // The empty old text in the second line becomes "two", from the search, as no substitution was
  // made yet; in the last it becomes "main". In the fifth, the first step turns main into main.h,
  // and :& finds main again within that, which gives main.h.h. Expanded lines are not added to the
  // history, so !! remains entry 14 throughout.
  const struct {
    std::string line;
    std::string text;
  } lines[] = {
      {"!?two", "echo one two three"},
      {"!!:s//2/", "echo one 2 three"},
      {"^one^1", "echo 1 two three"},
      {"!!:&", "echo 1 two three"},
      {"!gr:s/main/&.h/:&", "grep -n main.h.h src/main.cpp"},
      {"!13:s//x/", "grep -n x src/main.cpp"},
  };
  // Declared outside the loop on purpose: what one line searches for or substitutes is what the
  // next ones refer to.
  history_memory memory;
  for (const auto &l : lines) {
    history_expansion expansion = expand_history(l.line, events, &memory);
    EXPECT_EQ(expansion.result, kExpanded) << l.line;
    EXPECT_EQ(expansion.text, l.text) << l.line;
  }
}

} // namespace
