// Records that live on lists in the tests, and a reader that checks every link on the way.
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "list.h"

// A record on a list: `name` tells records apart, `key` is what orderings compare.
struct item {
  char name;
  int key;
  list_elem elem;
};

inline item *item_of(const list_elem *elem) {
  return list_entry(elem, item, elem);
}

// The names of `list`'s members front to back. Fails the test unless the sentinels' outer links are
// null and every link is matched by its neighbour's link back, walking forwards and backwards.
inline std::string names_of(list *list) {
  std::string forward, backward;
  EXPECT_EQ(list->head.prev, nullptr);
  EXPECT_EQ(list->tail.next, nullptr);
  for (list_elem *e = &list->head; e != &list->tail; e = e->next) {
    if (e->next == nullptr || e->next->prev != e) {
      ADD_FAILURE() << "broken forward link after '" << forward << "'";
      return forward;
    }
    if (e->next != &list->tail)
      forward += item_of(e->next)->name;
  }
  for (list_elem *e = &list->tail; e != &list->head; e = e->prev) {
    if (e->prev == nullptr || e->prev->next != e) {
      ADD_FAILURE() << "broken backward link before '" << backward << "'";
      return forward;
    }
    if (e->prev != &list->head)
      backward.insert(backward.begin(), item_of(e->prev)->name);
  }
  EXPECT_EQ(forward, backward);
  return forward;
}
