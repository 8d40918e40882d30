/*
 * Checks that two C++ wrappers over the C list behave alike, one owning its list and one viewing
 * an existing list. Typed tests run each body for both kinds through Board, which holds the
 * records and puts them on the lists by name. Changes are judged by the names left on all three
 * lists, since one record can be on two of them. Ordered operations run through the wrapper and
 * through the C functions, and both results and questions must agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "check_report.h"
#include "list.h"
#include "list.hpp"

namespace {

// A record on two lists at once: through `queue` on a queue, through `ready` on the ready list.
struct task {
  char name;
  int key;
  list_elem queue;
  list_elem ready;
};

using queue_list = echolog::list<task, &task::queue>;
using queue_view = echolog::list_view<task, &task::queue>;

static_assert(std::is_same_v<std::iterator_traits<queue_view::iterator>::iterator_category,
                             std::bidirectional_iterator_tag>);
static_assert(std::is_same_v<std::iterator_traits<queue_view::iterator>::value_type, task>);
static_assert(std::is_same_v<std::iterator_traits<queue_view::iterator>::reference, task &>);
static_assert(
    std::is_same_v<std::iterator_traits<queue_view::const_iterator>::reference, const task &>);
// List and view share one iterator type, so positions pass between them without conversion.
static_assert(std::is_same_v<queue_list::iterator, queue_view::iterator>);

// Two queues and the ready list, each an echolog::list.
struct Owned {
  queue_list queue, spare;
  echolog::list<task, &task::ready> ready;
};

::list &initialised(::list &links) {
  // Returns its argument so that it can stand in a member initialiser, where the C list has to be
  // ready before the view is built over it.
  list_init(&links);
  return links;
}

// The same, each a list_view of a C list.
struct Viewed {
  ::list links[3];
  queue_view queue{initialised(links[0])}, spare{initialised(links[1])};
  echolog::list_view<task, &task::ready> ready{initialised(links[2])};
};

// Records named 'a' to 'z', each keyed by its place in the alphabet, on the lists as named.
template <class Lists> struct Board {
  // Declared before `lists`, so the records are destroyed after the lists that link them. Their
  // addresses stay valid only while the board itself stays in place.
  task tasks[26];
  Lists lists;

  Board(const std::string &queue, const std::string &spare, const std::string &ready) {
    // All records are set up before the first push, because this assignment would wipe the links
    // of one already on a list.
    for (int i = 0; i < 26; i++)
      tasks[i] = {char('a' + i), i, {nullptr, nullptr}, {nullptr, nullptr}};
    // A name may be in `ready` and in one of the queues, but not in both queues, since those share
    // a link member.
    for (char name : queue)
      lists.queue.push_back((*this)[name]);
    for (char name : spare)
      lists.spare.push_back((*this)[name]);
    for (char name : ready)
      lists.ready.push_back((*this)[name]);
  }
  task &operator[](char name) {
    return tasks[name - 'a'];
  }
};

// The names of `list`'s members front to back. Fails the test unless walking backwards and
// size() agree.
template <class List> std::string names(const List &list) {
  std::string forward, backward;
  for (const task &t : list)
    forward += t.name;
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    backward.insert(backward.begin(), it->name);
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used in
  // a function that returns a string.
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(list.size(), forward.size());
  EXPECT_EQ(list.empty(), forward.empty());
  return forward;
}

template <class Lists> class ListViewTest : public testing::Test {};
using ListKinds = testing::Types<Owned, Viewed>;
TYPED_TEST_SUITE(ListViewTest, ListKinds);

TYPED_TEST(ListViewTest, ChangesThroughOneListLeaveTheOtherAsItWas) {
  using B = Board<TypeParam>;
  const struct {
    const char *name;
    void (*apply)(B &);
    const char *queue, *spare, *ready;
  } changes[] = {
      {"Nothing", [](B &) {}, "abcd", "xy", "dcba"},
      {"PushAtBothEnds",
       [](B &b) {
         b.lists.queue.push_front(b['e']);
         b.lists.queue.push_back(b['f']);
       },
       "eabcdf", "xy", "dcba"},
      {"FrontAndBack",
       [](B &b) {
         // Addresses are compared to show that the lists hand out the board's own records and not
         // copies.
         EXPECT_EQ(&b.lists.queue.front(), &b['a']);
         EXPECT_EQ(&b.lists.queue.back(), &b['d']);
         EXPECT_EQ(&b.lists.ready.front(), &b['d']);
         EXPECT_EQ(&std::as_const(b.lists.ready).back(), &b['a']);
       },
       "abcd", "xy", "dcba"},
      {"PopsReturnTheRecords",
       [](B &b) {
         EXPECT_EQ(&b.lists.queue.pop_front(), &b['a']);
         EXPECT_EQ(&b.lists.queue.pop_back(), &b['d']);
       },
       "bc", "xy", "dcba"},
      {"InsertReturnsThePositionOfTheRecord",
       [](B &b) {
         auto &queue = b.lists.queue;
         // Insertion goes in front of the given position: next(begin) is 'b', so 'e' lands between
         // 'a' and 'b'.
         EXPECT_EQ(&*queue.insert(std::next(queue.begin()), b['e']), &b['e']);
         // Both sides are 'd' whichever is evaluated first: it is four steps from the start of
         // "aebcd" and stands just before the new 'f'.
         EXPECT_EQ(std::prev(queue.insert(queue.end(), b['f'])), std::next(queue.begin(), 4));
       },
       "aebcdf", "xy", "dcba"},
      {"EraseReturnsThePositionThatFollowed",
       [](B &b) {
         auto &queue = b.lists.queue;
         EXPECT_EQ(&*queue.erase(std::next(queue.begin())), &b['c']);
         EXPECT_EQ(queue.erase(std::prev(queue.end())), queue.end());
       },
       "ac", "xy", "dcba"},
      {"SpliceARangeOfItsOwn",
       [](B &b) {
         auto &queue = b.lists.queue;
         // The range 'c', 'd' runs up to end() and goes in front of 'a', which lies outside it.
         queue.splice(queue.begin(), std::next(queue.begin(), 2), queue.end());
       },
       "cdab", "xy", "dcba"},
      {"SpliceARangeOfAnother",
       [](B &b) {
         auto &spare = b.lists.spare;
         b.lists.queue.splice(b.lists.queue.end(), spare.begin(), std::next(spare.begin()));
       },
       "abcdx", "y", "dcba"},
      {"SpliceAWholeList",
       [](B &b) { b.lists.queue.splice(std::next(b.lists.queue.begin()), b.lists.spare); },
       "axybcd", "", "dcba"},
      {"Reverse", [](B &b) { b.lists.queue.reverse(); }, "dcba", "xy", "dcba"},
      {"ChangesOnTheReadyList",
       [](B &b) {
         // From "dcba" to "cba", then "cbax", then "xabc". 'x' stays on `spare` throughout,
         // because only its `ready` links are used.
         b.lists.ready.erase(b.lists.ready.begin());
         b.lists.ready.push_back(b['x']);
         b.lists.ready.reverse();
       },
       "abcd", "xy", "xabc"},
  };
  for (const auto &change : changes) {
    SCOPED_TRACE(change.name);
    B board("abcd", "xy", "dcba");
    change.apply(board);
    EXPECT_EQ(names(board.lists.queue), change.queue);
    EXPECT_EQ(names(board.lists.spare), change.spare);
    EXPECT_EQ(names(board.lists.ready), change.ready);
  }
}

TYPED_TEST(ListViewTest, StandardAlgorithmsWalkTheMembers) {
  Board<TypeParam> board("abcdef", "", "");
  auto &queue = board.lists.queue;
  const auto &const_queue = queue;

  auto c = std::find_if(queue.begin(), queue.end(), [](const task &t) { return t.name == 'c'; });
  EXPECT_EQ(&*c, &board['c']);
  EXPECT_EQ(std::distance(queue.begin(), queue.end()), 6);
  EXPECT_EQ(std::distance(c, queue.end()), 4);
  EXPECT_EQ(std::count_if(const_queue.begin(), const_queue.end(),
                          [](const task &t) { return t.key % 2 == 0; }),
            3);
  // A reverse iterator refers to the record before its base, so one built from 'c' gives 'b', with
  // 'b' and 'a' left before rend().
  auto before_c = std::reverse_iterator<decltype(c)>(c);
  EXPECT_EQ(before_c->name, 'b');
  EXPECT_EQ(std::distance(before_c, queue.rend()), 2);
  EXPECT_TRUE(const_queue.begin() == queue.begin() && c != const_queue.end());

  for (task &t : queue)
    t.key *= 10;
  std::string backwards;
  std::transform(const_queue.rbegin(), const_queue.rend(), std::back_inserter(backwards),
                 [](const task &t) { return char('0' + t.key / 10); });
  EXPECT_EQ(backwards, "543210");
}

TYPED_TEST(ListViewTest, EraseWhileWalking) {
  Board<TypeParam> board("abcdefg", "", "gfedcba");
  auto &queue = board.lists.queue;
  for (auto it = queue.begin(); it != queue.end();) {
    if (it->key % 2 != 0) {
      // The reference is taken first because `it` moves on with the erase. The record can join
      // `spare` only after it has left `queue`, as both use the same links.
      task &odd = *it;
      it = queue.erase(it);
      board.lists.spare.push_back(odd);
    } else {
      ++it;
    }
  }
  EXPECT_EQ(names(queue), "aceg");
  EXPECT_EQ(names(board.lists.spare), "bdf");
  EXPECT_EQ(names(board.lists.ready), "gfedcba");
}

// Each question an order is asked: the names of its two records.
using Questions = std::vector<std::pair<char, char>>;

bool c_key_less(const list_elem *a, const list_elem *b, void *aux) {
  // list_entry works back from the address of the `queue` member to its record, so this order is
  // right only for lists linked through `queue`.
  const task *ta = list_entry(a, task, queue), *tb = list_entry(b, task, queue);
  static_cast<Questions *>(aux)->emplace_back(ta->name, tb->name);
  return ta->key < tb->key;
}

enum class ordered { sort, insert_ordered, unique, unique_into, min, max };

// Runs `op` on the board's queue through the view with `less`, or (with no `less`) through the C
// functions with c_key_less and `asked`; returns the name of the record min or max gives, or '-'
// for the end. insert_ordered inserts 'z'; unique_into moves the duplicates to the spare list.
template <class Lists, class Less>
char run_ordered(ordered op, Board<Lists> &board, const Less *less, Questions *asked) {
  auto &queue = board.lists.queue;
  ::list *c_queue = queue.c_list(), *c_spare = board.lists.spare.c_list();
  auto name_of = [&](list_elem *elem) {
    // The end sentinel is part of the list and not of a task, so it must be ruled out before
    // list_entry is applied.
    return elem == list_end(c_queue) ? '-' : list_entry(elem, task, queue)->name;
  };
  switch (op) {
  case ordered::sort:
    less ? queue.sort(*less) : list_sort(c_queue, c_key_less, asked);
    break;
  case ordered::insert_ordered:
    less ? queue.insert_ordered(board['z'], *less)
         : list_insert_ordered(c_queue, &board['z'].queue, c_key_less, asked);
    break;
  case ordered::unique:
    less ? queue.unique(*less) : list_unique(c_queue, nullptr, c_key_less, asked);
    break;
  case ordered::unique_into:
    less ? queue.unique(*less, board.lists.spare)
         : list_unique(c_queue, c_spare, c_key_less, asked);
    break;
  case ordered::min:
    return name_of(less ? queue.min(*less).c_elem() : list_min(c_queue, c_key_less, asked));
  case ordered::max:
    return name_of(less ? std::as_const(queue).max(*less).c_elem()
                        : list_max(c_queue, c_key_less, asked));
  }
  return '-';
}

TYPED_TEST(ListViewTest, OrderedOperationsAskWhatTheCFunctionsAsk) {
  const struct {
    const char *name;
    ordered op;
    std::vector<int> keys;
  } cases[] = {
      {"SortIsStable", ordered::sort, {3, 1, 2, 1, 3, 0, 2, 1}},
      {"SortOfEmpty", ordered::sort, {}},
      {"InsertOrderedAfterEqualKeys", ordered::insert_ordered, {1, 2, 2, 4}},
      {"Unique", ordered::unique, {1, 1, 2, 2, 2, 1, 3, 3}},
      {"UniqueIntoAnotherList", ordered::unique_into, {1, 1, 2, 2, 2, 1, 3, 3}},
      {"MinIsTheFirstOfTheSmallest", ordered::min, {2, 5, 1, 5, 1}},
      {"MaxIsTheFirstOfTheLargest", ordered::max, {2, 5, 1, 5, 1}},
      {"MinOfEmptyIsTheEnd", ordered::min, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string queue = std::string("abcdefgh").substr(0, c.keys.size());
    Board<TypeParam> view_board(queue, "", ""), c_board(queue, "", "");
    // Two boards with equal contents, because most operations change the list they run on. 'z'
    // gets key 2, so that inserting it into 1, 2, 2, 4 has to pass both equal keys.
    for (Board<TypeParam> *board : {&view_board, &c_board}) {
      for (size_t i = 0; i < c.keys.size(); i++)
        (*board)[queue[i]].key = c.keys[i];
      (*board)['z'].key = 2;
    }
    Questions view_asked, c_asked;
    int view_calls = 0;
    // Captures by reference, so a copy of the ordering would still record here.
    auto less = [&view_asked, &view_calls](const task &a, const task &b) {
      view_calls++;
      view_asked.emplace_back(a.name, b.name);
      return a.key < b.key;
    };

    char view_found = run_ordered(c.op, view_board, &less, nullptr);
    // Less cannot be deduced from nullptr, so the template arguments are spelled out.
    char c_found = run_ordered<TypeParam, decltype(less)>(c.op, c_board, nullptr, &c_asked);
    EXPECT_EQ(view_found, c_found);
    EXPECT_EQ(names(view_board.lists.queue), names(c_board.lists.queue));
    EXPECT_EQ(names(view_board.lists.spare), names(c_board.lists.spare));
    EXPECT_EQ(size_t(view_calls), c_asked.size());
    EXPECT_EQ(view_asked, c_asked);
    // Keeps the comparison from passing on two empty logs: each row with keys must have led to at
    // least one question.
    EXPECT_EQ(c_asked.empty(), c.keys.empty());
  }
}

TEST(ListViewList, MoveHandsTheMembersOver) {
  // A record has one set of `queue` links, so a copied list could not hold the same members.
  static_assert(!std::is_copy_constructible_v<queue_list> &&
                !std::is_copy_assignable_v<queue_list>);
  static_assert(std::is_nothrow_move_constructible_v<queue_list> &&
                std::is_nothrow_move_assignable_v<queue_list>);
  Board<Owned> board("", "", "");
  queue_list from;
  for (char name : {'a', 'b', 'c'})
    from.push_back(board[name]);

  queue_list to(std::move(from));
  EXPECT_EQ(names(to), "abc");
  EXPECT_EQ(names(from), "");
  // A moved-from list has to be empty and ready for use, which this push relies on.
  from.push_back(board['d']);
  // `to` still holds 'a', 'b' and 'c' here; the assignment drops them and does not join them with
  // 'd'.
  to = std::move(from);
  EXPECT_EQ(names(to), "d");
  EXPECT_EQ(names(from), "");
  queue_list from_empty(std::move(from));
  EXPECT_EQ(names(from_empty), "");

  queue_view view = to;
  EXPECT_EQ(view.c_list(), to.c_list());
}

TEST(ListViewDeathTest, MisuseAbortsInTheCFunctionThatChecksIt) {
  // The reporter shows where each misuse is caught: pop_front stops in list_front, and
  // erase(end()) in list_remove because the tail sentinel is not a member.
  const struct {
    const char *call;
    void (*run)(queue_list &);
    const char *reporter, *text;
  } checks[] = {
      {"pop_front of empty", [](queue_list &l) { l.pop_front(); }, "list_front",
       "!list_empty (list)"},
      {"erase(end())", [](queue_list &l) { l.erase(l.end()); }, "list_remove",
       "is_interior (elem)"},
      {"++end()", [](queue_list &l) { ++l.end(); }, "list_next",
       "is_head (elem) || is_interior (elem)"},
  };
  for (const auto &check : checks) {
    SCOPED_TRACE(check.call);
    queue_list empty;
    EXPECT_DEATH(check.run(empty), ReportsCheck(check.reporter, check.text));
  }
}

// An ordering that throws would leave the list half merged: the process ends instead, even when the
// caller stands ready to catch.
TEST(ListViewDeathTest, OrderingThatThrowsEndsTheProcess) {
  // More than one record is needed, since a sort of fewer asks nothing and would never throw.
  Board<Owned> board("cab", "", "");
  auto throwing = [](const task &, const task &) -> bool { throw 1; };
  EXPECT_DEATH(
      {
        try {
          // If the exception got out, the handler would swallow it, the child would live on and
          // EXPECT_DEATH would fail.
          board.lists.queue.sort(throwing);
        } catch (int) {
        }
      },
      "terminate called after throwing an instance of 'int'");
}

} // namespace
