#include "raw_links.h"

void raw_insert(list_elem *before, list_elem *elem) {
  elem->prev = before->prev;
  elem->next = before;
  before->prev->next = elem;
  before->prev = elem;
}

list_elem *raw_remove(list_elem *elem) {
  elem->prev->next = elem->next;
  elem->next->prev = elem->prev;
  return elem->next;
}

void raw_push_back(list *list, list_elem *elem) {
  elem->prev = list->tail.prev;
  elem->next = &list->tail;
  list->tail.prev->next = elem;
  list->tail.prev = elem;
}

list_elem *raw_pop_front(list *list) {
  list_elem *front = list->head.next;
  front->prev->next = front->next;
  front->next->prev = front->prev;
  return front;
}

void raw_splice(list_elem *before, list_elem *first, list_elem *last) {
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
