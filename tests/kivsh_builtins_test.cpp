// The builtin table as the rest of the shell reads it: every name finds its own entry and no
// other string does, and the flags the runner, expansion and the input predicate go by.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "builtins.h"

namespace {

TEST(KivshBuiltins, EveryNameFindsItsOwnEntry) {
  size_t count;
  const builtin_entry *table = builtin_table(&count);
  for (const builtin_entry *e = table; e != table + count; e++) {
    SCOPED_TRACE(std::string(e->name));
    // Compares addresses, so the lookup must return this very table entry, not an equal copy.
    EXPECT_EQ(builtin_named(e->name.data(), e->name.size()), e);
    EXPECT_NE(e->run, nullptr);
    if (e != table) {
      // Strictly ascending names: this fails on an unsorted table and also on a duplicate name.
      // The first entry has no predecessor to compare.
      EXPECT_LT(e[-1].name, e->name);
    }
  }
}

TEST(KivshBuiltins, NearNamesFindNothing) {
  // Prefixes, extensions, a case change and a transposition of names, plus the empty string. The
  // "cd\0" view has length 3, so a lookup that stopped at the null byte would wrongly find cd.
  const std::string_view near[] = {
      "",          "c",         "cdd", "ech", "echoo", "Echo", "exit ", std::string_view("cd\0", 3),
      "continuex", "readonlyy", "..",  "::",  "ture",
  };
  for (std::string_view name : near) {
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(builtin_named(name.data(), name.size()), nullptr);
  }
}

// Flags are compared for equality, so an extra flag fails as surely as a missing one; a 0 means
// the entry must carry none.
TEST(KivshBuiltins, FlagsAsTheShellReadsThem) {
  const struct {
    const char *name;
    unsigned flags;
  } cases[] = {
      {":", kSpecialBuiltin | kLeavesInput | kUndoable},
      {"cd", kLeavesInput | kUndoable | kUndoFolder},
      {"exit", kSpecialBuiltin | kUndoable},
      {"export", kSpecialBuiltin | kDeclaration | kLeavesInput | kUndoable},
      {"unset", kSpecialBuiltin | kLeavesInput | kUndoable},
      {"wait", 0},
      {"set", kSpecialBuiltin | kLeavesInput | kUndoable | kUndoPositional},
      {"umask", kLeavesInput | kUndoable | kUndoMask},
      {"local", kLeavesInput | kDeclaration},
      {"exec", kSpecialBuiltin | kKeepsRedirections},
      {"read", 0},
      {"fc", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const builtin_entry *e = builtin_named(c.name, std::string_view(c.name).size());
    // ASSERT rather than EXPECT, because the next line dereferences the entry; a missing name ends
    // the test here.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->flags, c.flags);
  }
}

} // namespace
