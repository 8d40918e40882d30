/*
 * Checks the list functions that depend on an ordering: sorting, ordered insertion, removal of
 * repeats, and the search for largest and smallest. Keyed turns a vector of keys into a linked
 * list whose records are named by position, so an expected order is written as a string such as
 * "bca". traced_less logs its arguments in the Trace passed as `aux`, which lets a test pin the
 * questions as well as the result. The death tests match the function and condition named in the
 * abort report.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdio.h>
#include <string>
#include <utility>
#include <vector>

#include "check_report.h"
#include "list.h"
#include "list_fixture.h"

namespace {

// Records on one list, built from keys; names run 'a', 'b', ... in the order given.
struct Keyed {
  // The links of `list` point into `items`, so the vector must not grow after construction, and a
  // copied Keyed would still be linked through the original's records.
  struct list list;
  std::vector<item> items;

  explicit Keyed(const std::vector<int> &keys) : items(keys.size()) {
    list_init(&list);
    for (size_t i = 0; i < keys.size(); i++) {
      items[i] = {char('a' + i), keys[i], {nullptr, nullptr}};
      list_push_back(&list, &items[i].elem);
    }
  }
  list_elem *operator[](char name) {
    return &items[name - 'a'].elem;
  }
};

// The ordering by key, recording every question it is asked and the `aux` it was given.
struct Trace {
  // Keys in the order of the arguments, so {1, 3} is the question whether 1 comes before 3.
  std::vector<std::pair<int, int>> calls;
  std::set<void *> auxes;
};

bool traced_less(const list_elem *a, const list_elem *b, void *aux) {
  Trace *trace = static_cast<Trace *>(aux);
  trace->calls.emplace_back(item_of(a)->key, item_of(b)->key);
  trace->auxes.insert(aux);
  return item_of(a)->key < item_of(b)->key;
}

bool key_less(const list_elem *a, const list_elem *b, void *) {
  return item_of(a)->key < item_of(b)->key;
}

struct SortCase {
  const char *name;
  std::vector<int> keys;
  const char *sorted;
  size_t calls;
};

// Seven keys already in order have six neighbouring pairs, each asked once to find the run and
// once in the final check, hence 12. Zero or one record has no pair, hence 0. In {2, 1, 2} record
// 'a' must stay ahead of 'c', which gives "bac".
const SortCase kSortCases[] = {
    {"Empty", {}, "", 0},
    {"One", {7}, "a", 0},
    {"ThreeOneTwo", {3, 1, 2}, "bca", 7},
    {"EqualKeysKeepTheirOrder", {2, 1, 2}, "bac", 7},
    {"SortedWithEqualNeighboursTwoCallsPerPair", {1, 2, 2, 3, 5, 5, 8}, "abcdefg", 12},
    // Three passes (3, 2 and 1 runs).
    {"FiveDescending", {5, 4, 3, 2, 1}, "edcba", 26},
    // Three passes (4, 2, 1 runs) of 11, 15 and 17 calls, and 7 in the final check.
    {"EightDescending", {8, 7, 6, 5, 4, 3, 2, 1}, "hgfedcba", 50},
    // Four passes (8, 4, 2, 1 runs) of 23, 31, 35 and 37 calls, and 15 in the final check.
    {"SixteenDescending",
     {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
     "ponmlkjihgfedcba",
     141},
};

TEST(ListSort, SortsWithTheExpectedNumberOfQuestions) {
  for (const SortCase &c : kSortCases) {
    SCOPED_TRACE(c.name);
    Keyed keyed(c.keys);
    Trace trace;
    list_sort(&keyed.list, traced_less, &trace);
    EXPECT_EQ(names_of(&keyed.list), c.sorted);
    EXPECT_EQ(trace.calls.size(), c.calls);
    if (!trace.calls.empty()) {
      EXPECT_EQ(trace.auxes, std::set<void *>{&trace});
    }
  }
}

TEST(ListSort, AsksTheQuestionsInTheirOrder) {
  Keyed keyed({3, 1, 2});
  Trace trace;
  list_sort(&keyed.list, traced_less, &trace);
  // The first two find the runs 3 and 1, 2. The third rechecks the second run before the merge,
  // the next two place 1 and 2 ahead of 3, and the last two are the final check over 1, 2, 3.
  std::vector<std::pair<int, int>> expected = {{1, 3}, {2, 1}, {2, 1}, {1, 3},
                                               {2, 3}, {2, 1}, {3, 2}};
  EXPECT_EQ(trace.calls, expected);
}

TEST(ListSort, SortedInputMovesNothing) {
  Keyed keyed({1, 1, 4, 9});
  // Copies of the links from before the sort. They hold addresses, so the comparison shows that
  // each record still has the same neighbours on both sides, the two equal 1s included.
  std::vector<list_elem> links;
  for (item &member : keyed.items)
    links.push_back(member.elem);
  list_sort(&keyed.list, key_less, nullptr);
  for (size_t i = 0; i < links.size(); i++) {
    EXPECT_EQ(keyed.items[i].elem.prev, links[i].prev);
    EXPECT_EQ(keyed.items[i].elem.next, links[i].next);
  }
}

TEST(ListSort, AgreesWithStableSortOnRandomInput) {
  std::mt19937 random(42);
  for (int round = 0; round < 300; round++) {
    size_t n = std::uniform_int_distribution<size_t>(0, 60)(random);
    // Both bounds of a distribution are inclusive, so keys take 2 to 9 values. Longer lists
    // therefore have many ties, the case in which stability shows.
    int distinct = std::uniform_int_distribution<int>(1, 8)(random);
    std::vector<int> keys(n);
    for (int &key : keys)
      key = std::uniform_int_distribution<int>(0, distinct)(random);
    Keyed keyed(keys);
    std::vector<item> expected = keyed.items;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const item &a, const item &b) { return a.key < b.key; });
    std::string names;
    for (const item &member : expected)
      names += member.name;
    list_sort(&keyed.list, key_less, nullptr);
    ASSERT_EQ(names_of(&keyed.list), names) << "round " << round;
  }
}

struct OrderedInsert {
  const char *name;
  std::vector<int> keys;
  int inserted;
  const char *after;
};

TEST(ListInsertOrdered, GoesAfterEveryMemberNotLarger) {
  const OrderedInsert cases[] = {
      {"IntoEmpty", {}, 5, "a"},
      {"Smallest", {2, 4}, 1, "cab"},
      {"AfterEquals", {1, 3, 3, 5}, 3, "abced"},
      {"Largest", {1, 3}, 9, "abc"},
  };
  for (const OrderedInsert &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> keys = c.keys;
    keys.push_back(c.inserted);
    Keyed keyed(keys);
    // The record to insert is built last and popped again, so it bears the letter after the
    // others. For {1, 3, 3, 5} and 3 it is 'e', which lands behind both 3s and gives "abced".
    list_elem *elem = list_pop_back(&keyed.list);
    list_insert_ordered(&keyed.list, elem, key_less, nullptr);
    EXPECT_EQ(names_of(&keyed.list), c.after);
  }
}

TEST(ListUnique, KeepsTheFirstOfEachRunAndCollectsTheRestInOrder) {
  Keyed keyed({1, 1, 2, 2, 2, 3, 1});
  list duplicates;
  list_init(&duplicates);
  Trace trace;
  list_unique(&keyed.list, &duplicates, traced_less, &trace);
  EXPECT_EQ(names_of(&keyed.list), "acfg");
  EXPECT_EQ(names_of(&duplicates), "bde");
  // Each kept record is compared with its successor. A rising pair is settled by one question,
  // while an equal or falling pair needs both directions: two rising, three equal and one falling
  // pair make 2 + 6 + 2 = 10.
  EXPECT_EQ(trace.calls.size(), 10u);
}

TEST(ListUnique, WithoutDuplicatesListLeavesRemovedMembersUnlinked) {
  Keyed keyed({4, 4, 6});
  list_unique(&keyed.list, nullptr, key_less, nullptr);
  EXPECT_EQ(names_of(&keyed.list), "ac");
  // A removed record keeps its old links: 'b' still points to 'a' and 'c', although neither points
  // back.
  EXPECT_EQ(keyed['b']->prev, keyed['a']);
  EXPECT_EQ(keyed['b']->next, keyed['c']);
}

TEST(ListUnique, EmptyListAsksNothing) {
  Keyed keyed({});
  Trace trace;
  list_unique(&keyed.list, nullptr, traced_less, &trace);
  EXPECT_TRUE(trace.calls.empty());
}

TEST(ListMaxMin, ReturnTheFirstOfEquals) {
  Keyed highs({5, 7, 7});
  EXPECT_EQ(list_max(&highs.list, key_less, nullptr), highs['b']);
  Keyed lows({4, 9, 4});
  EXPECT_EQ(list_min(&lows.list, key_less, nullptr), lows['a']);
}

TEST(ListMaxMin, EmptyAndSingleListsAskNothing) {
  Keyed empty({}), single({3});
  Trace trace;
  // An empty list gives the end sentinel and not null, so a caller has to compare with list_end
  // before taking a record from the result.
  EXPECT_EQ(list_max(&empty.list, traced_less, &trace), list_end(&empty.list));
  EXPECT_EQ(list_min(&empty.list, traced_less, &trace), list_end(&empty.list));
  EXPECT_EQ(list_max(&single.list, traced_less, &trace), single['a']);
  EXPECT_EQ(list_min(&single.list, traced_less, &trace), single['a']);
  EXPECT_TRUE(trace.calls.empty());
}

// Orders that break the contract.
bool always_less(const list_elem *, const list_elem *, void *) {
  return true;
}

bool less_or_equal_counted(const list_elem *a, const list_elem *b, void *) {
  // Written to stderr because a death test matches that stream; a counter in memory would be lost
  // with the child process.
  fputs("less\n", stderr);
  return item_of(a)->key <= item_of(b)->key;
}

// Answers the key order, but the opposite on the second time it is asked about keys 2 and 1.
bool fickle_less(const list_elem *a, const list_elem *b, void *aux) {
  int *asked = static_cast<int *>(aux);
  bool answer = item_of(a)->key < item_of(b)->key;
  // The increment stands last in the condition, so only questions about 2 and 1 in this order are
  // counted. By key the answer is false; the second time it becomes true, which makes a sorted 1,
  // 2 look out of order.
  if (item_of(a)->key == 2 && item_of(b)->key == 1 && ++*asked == 2)
    return !answer;
  return answer;
}

constexpr const char *kSorted = "is_sorted (list_begin (list), list_end (list), less, aux)";

TEST(ListSortDeathTest, OrderThatIsAlwaysTrueEndsInTheFinalCheck) {
  for (size_t n : {3, 8}) {
    SCOPED_TRACE(n);
    Keyed keyed(std::vector<int>(n, 0));
    EXPECT_DEATH(list_sort(&keyed.list, always_less, nullptr), ReportsCheck("list_sort", kSorted));
  }
}

TEST(ListSortDeathTest, NonStrictOrderOnTwoEqualKeysFailsAfterThreeQuestions) {
  Keyed keyed({1, 1});
  // One question splits the keys into two runs, one swaps them in the merge and one fails the
  // final check. The report must follow the third line directly, so a fourth question would break
  // the match.
  EXPECT_DEATH(list_sort(&keyed.list, less_or_equal_counted, nullptr),
               testing::StartsWith("less\nless\nless\n" + check_report("list_sort", kSorted)));
}

TEST(ListSortDeathTest, MergeRechecksCatchAnOrderThatChangesItsAnswer) {
  const struct {
    std::vector<int> keys;
    const char *text;
  } cases[] = {
      {{1, 2, 0, 3}, "is_sorted (a0, a1b0, less, aux)"},
      {{3, 1, 2}, "is_sorted (a1b0, b1, less, aux)"},
  };
  // In {1, 2, 0, 3} the first run asks about 2 and 1 when it is found and again when the merge
  // rechecks it. In {3, 1, 2} that pair lies in the second run, so the other recheck fails.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Keyed keyed(c.keys);
    int asked = 0;
    EXPECT_DEATH(list_sort(&keyed.list, fickle_less, &asked),
                 ReportsCheck("inplace_merge", c.text));
  }
}

struct ViolatedCheck {
  const char *call;
  void (*run)(Keyed &);
  // The function named in the report, which can be one further down: list_max(nullptr) is caught
  // in list_begin.
  const char *reporter;
  const char *text;
};

constexpr const char *kListNonNull = "list != ((void *)0)";
constexpr const char *kLessNonNull = "less != ((void *)0)";

const ViolatedCheck kViolatedChecks[] = {
    {"sort null", [](Keyed &) { list_sort(nullptr, key_less, nullptr); }, "list_sort",
     kListNonNull},
    {"sort without less", [](Keyed &k) { list_sort(&k.list, nullptr, nullptr); }, "list_sort",
     kLessNonNull},
    {"insert ordered into null",
     [](Keyed &k) { list_insert_ordered(nullptr, k['a'], key_less, nullptr); },
     "list_insert_ordered", kListNonNull},
    {"insert ordered null",
     [](Keyed &k) { list_insert_ordered(&k.list, nullptr, key_less, nullptr); },
     "list_insert_ordered", "elem != ((void *)0)"},
    {"insert ordered without less",
     [](Keyed &k) { list_insert_ordered(&k.list, k['a'], nullptr, nullptr); },
     "list_insert_ordered", kLessNonNull},
    {"unique null", [](Keyed &) { list_unique(nullptr, nullptr, key_less, nullptr); },
     "list_unique", kListNonNull},
    {"unique without less", [](Keyed &k) { list_unique(&k.list, nullptr, nullptr, nullptr); },
     "list_unique", kLessNonNull},
    {"unique into itself", [](Keyed &k) { list_unique(&k.list, &k.list, key_less, nullptr); },
     "list_unique", "duplicates != list"},
    {"max of null", [](Keyed &) { list_max(nullptr, key_less, nullptr); }, "list_begin",
     kListNonNull},
    {"min of null", [](Keyed &) { list_min(nullptr, key_less, nullptr); }, "list_begin",
     kListNonNull},
    {"max without less", [](Keyed &k) { list_max(&k.list, nullptr, nullptr); }, "list_max",
     kLessNonNull},
    {"min without less", [](Keyed &k) { list_min(&k.list, nullptr, nullptr); }, "list_min",
     kLessNonNull},
};

TEST(ListOrderedDeathTest, ViolatedCheckAbortsWithTheStandardReport) {
  for (const ViolatedCheck &check : kViolatedChecks) {
    SCOPED_TRACE(check.call);
    Keyed keyed({1, 1, 2});
    EXPECT_DEATH(check.run(keyed), ReportsCheck(check.reporter, check.text));
  }
}

} // namespace
