/*
 * Checks list operations through two tables, one of valid changes and one of calls that break a
 * precondition. Each row holds a function that acts on a Board, which is built afresh for the row
 * so that no row depends on another. After a valid change, both lists are read back with names_of,
 * which also verifies the links, and compared with the expected names. A call that breaks a
 * precondition must instead end the process with a report naming the function and the condition
 * that failed.
 */
#include <gtest/gtest.h>

#include <string>

#include "check_report.h"
#include "list.h"
#include "list_fixture.h"

namespace {

// Two lists, `a` and `b`, over records named 'a' to 'z'; a record's key is its name.
struct Board {
  // The lists link elements inside `items`, so the records live exactly as long as the Board. Rows
  // take it by reference, and copying it would leave links pointing into the old one.
  list a, b;
  item items[26];

  // All 26 records are set up, but only the named ones are linked; the rest keep null links and
  // serve as new elements for the rows. A letter may appear only once across both strings, as an
  // element has a single pair of links.
  Board(const std::string &in_a, const std::string &in_b) {
    for (int i = 0; i < 26; i++)
      items[i] = {char('a' + i), 'a' + i, {nullptr, nullptr}};
    list_init(&a);
    list_init(&b);
    for (char name : in_a)
      list_push_back(&a, (*this)[name]);
    for (char name : in_b)
      list_push_back(&b, (*this)[name]);
  }
  // `name` must lie in 'a' to 'z', as the index is not checked: 'c' gives items[2]. The element is
  // returned whether or not it is on a list.
  list_elem *operator[](char name) {
    return &items[name - 'a'].elem;
  }
};

// `a` and `b` are the contents before `apply`, and the other two strings the contents after it.
// `apply` is a plain function pointer, so its lambda cannot capture and works only on the Board it
// is given.
struct Change {
  const char *name;
  const char *a, *b;
  void (*apply)(Board &);
  const char *a_after, *b_after;
};

// Splice rows read as (before, first, last) with `last` left out of the move: in "abcd", moving
// from 'a' up to 'c' to the end takes "ab" and gives "cdab".
const Change kChanges[] = {
    {"PushBackKeepsOrder", "", "",
     [](Board &l) {
       for (char name : {'a', 'b', 'c'})
         list_push_back(&l.a, l[name]);
     },
     "abc", ""},
    {"PushFrontReversesOrder", "", "",
     [](Board &l) {
       for (char name : {'a', 'b', 'c'})
         list_push_front(&l.a, l[name]);
     },
     "cba", ""},
    {"InsertBeforeTailAppends", "abc", "", [](Board &l) { list_insert(list_end(&l.a), l['d']); },
     "abcd", ""},
    {"InsertBeforeFirstPrepends", "abc", "", [](Board &l) { list_insert(l['a'], l['d']); }, "dabc",
     ""},
    {"SpliceOfAWholeListEmptiesIt", "abc", "xy",
     [](Board &l) { list_splice(l['c'], list_begin(&l.b), list_end(&l.b)); }, "abxyc", ""},
    {"SpliceMovesARangeToTheEnd", "abcd", "",
     [](Board &l) { list_splice(list_end(&l.a), l['a'], l['c']); }, "cdab", ""},
    {"SpliceInFrontOfItsOwnPredecessor", "pafgb", "",
     [](Board &l) { list_splice(l['a'], l['f'], l['b']); }, "pfgab", ""},
    {"SpliceBeforeItsOwnEndChangesNothing", "abcd", "",
     [](Board &l) { list_splice(l['d'], l['b'], l['d']); }, "abcd", ""},
    {"SpliceOfEmptyRangeChecksOnlyBefore", "abc", "xy",
     [](Board &l) {
       // When first equals last there is nothing to move, and the two are not checked: tail, head
       // and even null pass. Only `before` has to be valid.
       list_splice(l['b'], list_end(&l.b), list_end(&l.b));
       list_splice(l['b'], list_head(&l.b), list_head(&l.b));
       list_splice(list_end(&l.a), nullptr, nullptr);
     },
     "abc", "xy"},
    {"RemoveOfOnlyMemberReturnsTail", "a", "",
     [](Board &l) { EXPECT_EQ(list_remove(l['a']), list_end(&l.a)); }, "", ""},
    {"RemoveReturnsSuccessorAndLeavesLinksStale", "abc", "",
     [](Board &l) {
       // The removed element keeps its old links, so 'b' still points at 'a' and 'c' although they
       // now link to each other. Its links therefore cannot tell whether it is on a list.
       EXPECT_EQ(list_remove(l['b']), l['c']);
       EXPECT_EQ(l['b']->prev, l['a']);
       EXPECT_EQ(l['b']->next, l['c']);
     },
     "ac", ""},
    {"PopAtBothEnds", "abc", "",
     [](Board &l) {
       EXPECT_EQ(list_pop_front(&l.a), l['a']);
       EXPECT_EQ(list_pop_back(&l.a), l['c']);
     },
     "b", ""},
    {"FrontAndBackLeaveTheList", "abc", "",
     [](Board &l) {
       EXPECT_EQ(list_front(&l.a), l['a']);
       EXPECT_EQ(list_back(&l.a), l['c']);
     },
     "abc", ""},
    {"ReverseOfEmpty", "", "", [](Board &l) { list_reverse(&l.a); }, "", ""},
    {"ReverseOfOne", "a", "", [](Board &l) { list_reverse(&l.a); }, "a", ""},
    {"ReverseOfThree", "abc", "", [](Board &l) { list_reverse(&l.a); }, "cba", ""},
};

TEST(ListModification, Changes) {
  for (const Change &change : kChanges) {
    SCOPED_TRACE(change.name);
    // A fresh Board per row keeps one row's changes out of the next.
    Board board(change.a, change.b);
    change.apply(board);
    // Both lists are compared even when a row touches one, and EXPECT lets the remaining rows run
    // after a failure.
    EXPECT_EQ(names_of(&board.a), change.a_after);
    EXPECT_EQ(names_of(&board.b), change.b_after);
  }
}

// `reporter` is the function whose check fires, which may be a helper of the one called: popping
// the front of an empty list is reported by list_front, and of a null list by list_begin.
struct ViolatedCheck {
  const char *call;
  void (*run)(Board &);
  const char *reporter;
  const char *text;
};

// These texts repeat the conditions as the report prints them, spacing included, so rewording a
// check means changing its text here.
constexpr const char *kBefore = "is_interior (before) || is_tail (before)";
// list_splice reaches this check by asking list_prev for the element before `last`, so a null or
// head `last` fails there. With 'a' as `last`, the lookup succeeds but gives the head, which then
// fails list_splice's own is_interior (last).
constexpr const char *kPrevOf = "is_interior (elem) || is_tail (elem)";
constexpr const char *kNotEmpty = "!list_empty (list)";
constexpr const char *kListNonNull = "list != ((void *)0)";
constexpr const char *kElemNonNull = "elem != ((void *)0)";

// The rows run on a Board with "abc" in `a` and nothing in `b`, so l.b serves as the empty list
// and l['x'] as an element on no list.
const ViolatedCheck kViolatedChecks[] = {
    {"insert before head", [](Board &l) { list_insert(list_head(&l.a), l['x']); }, "list_insert",
     kBefore},
    {"insert before null", [](Board &l) { list_insert(nullptr, l['x']); }, "list_insert", kBefore},
    {"insert null", [](Board &l) { list_insert(list_end(&l.a), nullptr); }, "list_insert",
     kElemNonNull},
    {"splice before head", [](Board &l) { list_splice(list_head(&l.a), l['a'], l['b']); },
     "list_splice", kBefore},
    {"splice empty range before head",
     [](Board &l) { list_splice(list_head(&l.a), l['a'], l['a']); }, "list_splice", kBefore},
    {"splice from head to member",
     [](Board &l) { list_splice(list_end(&l.b), list_head(&l.a), l['b']); }, "list_splice",
     "is_interior (first)"},
    {"splice from head to tail",
     [](Board &l) { list_splice(list_end(&l.b), list_head(&l.a), list_end(&l.a)); }, "list_splice",
     "is_interior (first)"},
    {"splice up to null", [](Board &l) { list_splice(list_end(&l.b), l['a'], nullptr); },
     "list_prev", kPrevOf},
    {"splice up to head", [](Board &l) { list_splice(list_end(&l.b), l['a'], list_head(&l.a)); },
     "list_prev", kPrevOf},
    {"splice up to a first member", [](Board &l) { list_splice(list_end(&l.b), l['b'], l['a']); },
     "list_splice", "is_interior (last)"},
    {"push front onto null", [](Board &l) { list_push_front(nullptr, l['x']); }, "list_begin",
     kListNonNull},
    {"push back onto null", [](Board &l) { list_push_back(nullptr, l['x']); }, "list_end",
     kListNonNull},
    {"push front null", [](Board &l) { list_push_front(&l.a, nullptr); }, "list_insert",
     kElemNonNull},
    {"push back null", [](Board &l) { list_push_back(&l.a, nullptr); }, "list_insert",
     kElemNonNull},
    {"remove head", [](Board &l) { list_remove(list_head(&l.a)); }, "list_remove",
     "is_interior (elem)"},
    {"remove tail", [](Board &l) { list_remove(list_tail(&l.a)); }, "list_remove",
     "is_interior (elem)"},
    {"remove null", [](Board &) { list_remove(nullptr); }, "list_remove", "is_interior (elem)"},
    {"front of empty", [](Board &l) { list_front(&l.b); }, "list_front", kNotEmpty},
    {"back of empty", [](Board &l) { list_back(&l.b); }, "list_back", kNotEmpty},
    {"pop front of empty", [](Board &l) { list_pop_front(&l.b); }, "list_front", kNotEmpty},
    {"pop back of empty", [](Board &l) { list_pop_back(&l.b); }, "list_back", kNotEmpty},
    {"pop front of null", [](Board &) { list_pop_front(nullptr); }, "list_begin", kListNonNull},
    {"pop back of null", [](Board &) { list_pop_back(nullptr); }, "list_begin", kListNonNull},
    {"reverse null", [](Board &) { list_reverse(nullptr); }, "list_begin", kListNonNull},
};

TEST(ListModificationDeathTest, ViolatedCheckAbortsWithTheStandardReport) {
  for (const ViolatedCheck &check : kViolatedChecks) {
    SCOPED_TRACE(check.call);
    Board board("abc", "");
    // EXPECT_DEATH runs the call in a child process, so the abort does not stop the loop. It
    // passes only if the child dies and its error output matches.
    EXPECT_DEATH(check.run(board), ReportsCheck(check.reporter, check.text));
  }
}

} // namespace
