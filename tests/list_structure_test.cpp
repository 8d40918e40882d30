/*
 * Checks walking a list in both directions, its size and emptiness, its two sentinels, and the
 * aborts on invalid positions. Members are linked by assigning their pointers directly, so the
 * results do not depend on the library's insert functions; list_init alone prepares the sentinels.
 * A table pairs each bad call with the function and condition its report must name.
 */
#include <gtest/gtest.h>

#include <vector>

#include "check_report.h"
#include "list.h"

namespace {

// Links `members` into `list` in order by writing the links directly, so that traversal is tested
// on its own.
void link_by_hand(list *list, std::vector<list_elem> &members) {
  // list_init must have run before, because only the inner links of the sentinels are set here.
  // The list points into the vector, which must not be resized while it is linked.
  list_elem *prev = &list->head;
  for (list_elem &member : members) {
    member.prev = prev;
    prev->next = &member;
    prev = &member;
  }
  // With no members `prev` is still the head, so the two sentinels end up linked to each other.
  prev->next = &list->tail;
  list->tail.prev = prev;
}

TEST(ListTraversal, WalksEveryMemberBothWaysAndCountsThem) {
  for (size_t n : {0, 1, 2, 5}) {
    SCOPED_TRACE(n);
    list list;
    list_init(&list);
    std::vector<list_elem> members(n);
    link_by_hand(&list, members);

    std::vector<list_elem *> forward, backward;
    for (list_elem *e = list_begin(&list); e != list_end(&list); e = list_next(e))
      forward.push_back(e);
    for (list_elem *e = list_rbegin(&list); e != list_rend(&list); e = list_prev(e))
      backward.insert(backward.begin(), e);
    std::vector<list_elem *> expected;
    for (list_elem &member : members)
      expected.push_back(&member);

    EXPECT_EQ(forward, expected);
    EXPECT_EQ(backward, expected);
    EXPECT_EQ(list_size(&list), n);
    EXPECT_EQ(list_empty(&list), n == 0);
    // The condition also keeps front() and back() from being called on an empty vector, which is
    // undefined.
    EXPECT_EQ(list_next(list_head(&list)), n ? &members.front() : list_tail(&list));
    EXPECT_EQ(list_prev(list_tail(&list)), n ? &members.back() : list_head(&list));
  }
}

TEST(ListTraversal, SentinelsAreTheListsOwnRecords) {
  list list;
  list_init(&list);
  // Nothing lies beyond either sentinel, so the outer links are null. In an empty list the walk
  // forwards starts at the tail and the walk backwards at the head, so both end at once.
  EXPECT_EQ(list.head.prev, nullptr);
  EXPECT_EQ(list.tail.next, nullptr);
  EXPECT_EQ(list_begin(&list), &list.tail);
  EXPECT_EQ(list_end(&list), &list.tail);
  EXPECT_EQ(list_tail(&list), &list.tail);
  EXPECT_EQ(list_rbegin(&list), &list.head);
  EXPECT_EQ(list_rend(&list), &list.head);
  EXPECT_EQ(list_head(&list), &list.head);
}

TEST(ListTraversal, InitForgetsMembersWithoutTouchingThem) {
  list list;
  list_init(&list);
  std::vector<list_elem> members(2);
  link_by_hand(&list, members);
  list_init(&list);
  EXPECT_TRUE(list_empty(&list));
  // The list no longer reaches the members, yet they still point into it, so they have to be
  // linked again before further use.
  EXPECT_EQ(members[0].prev, &list.head);
  EXPECT_EQ(members[0].next, &members[1]);
  EXPECT_EQ(members[1].next, &list.tail);
}

struct ViolatedCheck {
  const char *call;
  void (*run)();
  const char *reporter;
  const char *text;
};

list *one_member_list() {
  // Static, because the list must outlive the call. It is initialised and linked again each time,
  // so an earlier caller's changes do not carry over.
  static list list;
  static std::vector<list_elem> members(1);
  list_init(&list);
  link_by_hand(&list, members);
  return &list;
}

// In the tail case the inner list_next steps validly from the one member to the tail, and the
// outer call aborts; the head case mirrors this.
const ViolatedCheck kViolatedChecks[] = {
    {"list_init(NULL)", [] { list_init(nullptr); }, "list_init", "list != ((void *)0)"},
    {"list_begin(NULL)", [] { list_begin(nullptr); }, "list_begin", "list != ((void *)0)"},
    {"list_end(NULL)", [] { list_end(nullptr); }, "list_end", "list != ((void *)0)"},
    {"list_rbegin(NULL)", [] { list_rbegin(nullptr); }, "list_rbegin", "list != ((void *)0)"},
    {"list_rend(NULL)", [] { list_rend(nullptr); }, "list_rend", "list != ((void *)0)"},
    {"list_head(NULL)", [] { list_head(nullptr); }, "list_head", "list != ((void *)0)"},
    {"list_tail(NULL)", [] { list_tail(nullptr); }, "list_tail", "list != ((void *)0)"},
    {"list_size(NULL)", [] { list_size(nullptr); }, "list_begin", "list != ((void *)0)"},
    {"list_empty(NULL)", [] { list_empty(nullptr); }, "list_begin", "list != ((void *)0)"},
    {"list_next(NULL)", [] { list_next(nullptr); }, "list_next",
     "is_head (elem) || is_interior (elem)"},
    {"list_next(tail)", [] { list_next(list_next(list_begin(one_member_list()))); }, "list_next",
     "is_head (elem) || is_interior (elem)"},
    {"list_next(unlinked)",
     [] {
       list_elem zeroed{};
       list_next(&zeroed);
     },
     "list_next", "is_head (elem) || is_interior (elem)"},
    {"list_prev(NULL)", [] { list_prev(nullptr); }, "list_prev",
     "is_interior (elem) || is_tail (elem)"},
    {"list_prev(head)", [] { list_prev(list_prev(list_rbegin(one_member_list()))); }, "list_prev",
     "is_interior (elem) || is_tail (elem)"},
    {"list_prev(unlinked)",
     [] {
       list_elem zeroed{};
       list_prev(&zeroed);
     },
     "list_prev", "is_interior (elem) || is_tail (elem)"},
};

TEST(ListTraversalDeathTest, ViolatedCheckAbortsWithTheStandardReport) {
  for (const ViolatedCheck &check : kViolatedChecks) {
    SCOPED_TRACE(check.call);
    EXPECT_DEATH(check.run(), ReportsCheck(check.reporter, check.text));
  }
}

} // namespace
