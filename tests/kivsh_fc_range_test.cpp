// Which history entries fc's operands name: numbers, offsets, texts an entry begins with, the
// defaults of each use, and numbers beyond the list.
#include <gtest/gtest.h>

#include <string>

#include "builtins/fc_range.h"

namespace {

// Numbered 1 to 5; the newest is the line running fc.
const fc_history kTyped = {{"echo one", "echo two", "ls", "echo three", "fc -l"}, 1, true};
// The same entries, the newest not fc's: a line no plugin recorded runs fc.
const fc_history kUnrecorded = {kTyped.texts, 1, false};
// 20 entries numbered from 101 (older ones left the list), then fc's.
fc_history numbered_from_101() {
  fc_history h = {{}, 101, true};
  for (int i = 0; i < 21; i++)
    h.texts.push_back(i < 20 ? "true" : "fc -l");
  return h;
}
// Only the line running fc.
const fc_history kOnlyFc = {{"fc -l"}, 1, true};

TEST(KivshFcRange, OperandsNameEntriesByNumberOffsetAndText) {
  const fc_history from_101 = numbered_from_101();
  const struct {
    const fc_history &history;
    fc_use use;
    const char *first, *last;
    fc_failure failure;
    size_t from, to; // when it names entries
  } cases[] = {
      // A listing: the 16 before fc, or from FIRST to the one before fc, or FIRST to LAST.
      {kTyped, fc_use::list, nullptr, nullptr, fc_failure::none, 0, 3},
      {from_101, fc_use::list, nullptr, nullptr, fc_failure::none, 4, 19},
      {kTyped, fc_use::list, "-2", nullptr, fc_failure::none, 2, 3},
      {kTyped, fc_use::list, "2", "3", fc_failure::none, 1, 2},
      {kTyped, fc_use::list, "3", "1", fc_failure::none, 2, 0},
      {from_101, fc_use::list, "101", "102", fc_failure::none, 0, 1},
      {kTyped, fc_use::list, "echo", nullptr, fc_failure::none, 3, 3},
      {kTyped, fc_use::list, "echo t", "l", fc_failure::none, 3, 2},
      {kTyped, fc_use::list, "", nullptr, fc_failure::none, 3, 3},
      // Numbers beyond the list, fc's own among them, stand for its nearest end.
      {kTyped, fc_use::list, "0", nullptr, fc_failure::none, 0, 3},
      {kTyped, fc_use::list, "99", nullptr, fc_failure::none, 3, 3},
      {kTyped, fc_use::list, "5", nullptr, fc_failure::none, 3, 3},
      {kTyped, fc_use::list, "-99", "-0", fc_failure::none, 0, 3},
      {from_101, fc_use::list, "100", nullptr, fc_failure::none, 0, 19},
      {kTyped, fc_use::list, "-99999999999999999999999", nullptr, fc_failure::none, 0, 3},
      {kTyped, fc_use::list, "99999999999999999999999", "1", fc_failure::none, 3, 0},
      // Only digits, after a '-' or not, make a number: the rest are texts an entry begins with.
      {kTyped, fc_use::list, "nosuch", nullptr, fc_failure::not_found, 0, 0},
      {kTyped, fc_use::list, "1", "nosuch", fc_failure::not_found, 0, 0},
      {kTyped, fc_use::list, "+2", nullptr, fc_failure::not_found, 0, 0},
      {kTyped, fc_use::list, "1x", nullptr, fc_failure::not_found, 0, 0},
      {kTyped, fc_use::list, "fc", nullptr, fc_failure::not_found, 0, 0},
      // An edit: the one before fc, or FIRST alone, or FIRST to LAST.
      {kTyped, fc_use::edit, nullptr, nullptr, fc_failure::none, 3, 3},
      {kTyped, fc_use::edit, "2", nullptr, fc_failure::none, 1, 1},
      {kTyped, fc_use::edit, "2", "4", fc_failure::none, 1, 3},
      {kTyped, fc_use::edit, "99", nullptr, fc_failure::none, 3, 3},
      {kTyped, fc_use::edit, "ls", "1", fc_failure::none, 2, 0},
      // Running again: one entry, which a number outside the list does not name.
      {kTyped, fc_use::rerun, nullptr, nullptr, fc_failure::none, 3, 3},
      {kTyped, fc_use::rerun, "-1", nullptr, fc_failure::none, 3, 3},
      {kTyped, fc_use::rerun, "-4", nullptr, fc_failure::none, 0, 0},
      {kTyped, fc_use::rerun, "2", nullptr, fc_failure::none, 1, 1},
      {kTyped, fc_use::rerun, "ls", nullptr, fc_failure::none, 2, 2},
      {kTyped, fc_use::rerun, "-5", nullptr, fc_failure::out_of_range, 0, 0},
      {kTyped, fc_use::rerun, "-0", nullptr, fc_failure::out_of_range, 0, 0},
      {kTyped, fc_use::rerun, "0", nullptr, fc_failure::out_of_range, 0, 0},
      {kTyped, fc_use::rerun, "5", nullptr, fc_failure::out_of_range, 0, 0},
      {kTyped, fc_use::rerun, "99999999999999999999999", nullptr, fc_failure::out_of_range, 0, 0},
      {kTyped, fc_use::rerun, "nosuch", nullptr, fc_failure::not_found, 0, 0},
      // When no plugin recorded the line running fc, the newest entry is the one before it.
      {kUnrecorded, fc_use::rerun, nullptr, nullptr, fc_failure::none, 4, 4},
      {kUnrecorded, fc_use::list, "fc", nullptr, fc_failure::none, 4, 4},
      {kUnrecorded, fc_use::rerun, "5", nullptr, fc_failure::none, 4, 4},
      // Nothing before fc: nothing to name, whatever the operands.
      {kOnlyFc, fc_use::list, nullptr, nullptr, fc_failure::nothing, 0, 0},
      {kOnlyFc, fc_use::list, "nosuch", nullptr, fc_failure::nothing, 0, 0},
      {kOnlyFc, fc_use::edit, nullptr, nullptr, fc_failure::nothing, 0, 0},
      {kOnlyFc, fc_use::rerun, "1", nullptr, fc_failure::nothing, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.use == fc_use::list   ? "list"
                             : c.use == fc_use::edit ? "edit"
                                                     : "rerun") +
                 " first=" + (c.first ? c.first : "(none)") +
                 " last=" + (c.last ? c.last : "(none)") + " of " +
                 std::to_string(c.history.texts.size()) + " entries");
    fc_range range = {99, 99};
    EXPECT_EQ(fc_resolve(c.history, c.use, c.first, c.last, &range), c.failure);
    if (c.failure == fc_failure::none) {
      EXPECT_EQ(range.from, c.from);
      EXPECT_EQ(range.to, c.to);
    }
  }
}

} // namespace
