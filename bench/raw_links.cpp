/*
 * Gives each inline link write an out-of-line body, so that a benchmark pays for a call as well as
 * the writes.
 */
#include "raw_links.h"

void raw_insert(list_elem *before, list_elem *elem) {
  link_insert(before, elem);
}

list_elem *raw_remove(list_elem *elem) {
  link_remove(elem);
  // Still readable, as link_remove changes only the neighbours' links.
  return elem->next;
}

void raw_push_back(list *list, list_elem *elem) {
  link_insert(&list->tail, elem);
}

list_elem *raw_pop_front(list *list) {
  list_elem *front = list->head.next;
  link_remove(front);
  return front;
}

void raw_splice(list_elem *before, list_elem *first, list_elem *last) {
  link_splice(before, first, last);
}
