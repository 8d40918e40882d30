// The link writes of the list operations with no checks: inline for the reference sort, and out
// of line for measuring what the library's constant-time operations cost over their bare writes.
#pragma once

#include "list.h"

inline void link_insert(list_elem *before, list_elem *elem) {
  elem->prev = before->prev;
  elem->next = before;
  before->prev->next = elem;
  before->prev = elem;
}

inline void link_remove(list_elem *elem) {
  elem->prev->next = elem->next;
  elem->next->prev = elem->prev;
}

inline void link_splice(list_elem *before, list_elem *first, list_elem *last) {
  if (first == last)
    return;
  last = last->prev;
  first->prev->next = last->next;
  last->next->prev = first->prev;
  first->prev = before->prev;
  last->next = before;
  before->prev->next = first;
  before->prev = last;
}

[[gnu::noinline]] void raw_insert(list_elem *before, list_elem *elem);
[[gnu::noinline]] list_elem *raw_remove(list_elem *elem);
[[gnu::noinline]] void raw_push_back(list *list, list_elem *elem);
[[gnu::noinline]] list_elem *raw_pop_front(list *list);
[[gnu::noinline]] void raw_splice(list_elem *before, list_elem *first, list_elem *last);
