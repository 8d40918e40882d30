#include "list.h"

// The C library's assertion report: "prog: file:line: function: Assertion `text' failed.", then
// abort. Declared here because <assert.h> hides it under NDEBUG, and these checks are always on.
extern "C" [[noreturn, gnu::cold]] void
__assert_fail(const char *text, const char *file, unsigned int line, const char *function) noexcept;

// Aborts with the report when `condition` is false. `text` is the condition as the report gives it;
// the report names the function that holds the check, so checks made by a called operation are
// reported under that operation.
#define CHECK(condition, text)                                                                     \
  do {                                                                                             \
    if (__builtin_expect(!(condition), 0))                                                         \
      __assert_fail(text, __FILE__, __LINE__, __func__);                                           \
  } while (0)

// Classification: each tests the pointer, then `prev`, then `next`. A null pointer, or an element
// with both links null, is none of the three.
static bool is_head(const list_elem *elem) {
  return elem != nullptr && elem->prev == nullptr && elem->next != nullptr;
}

static bool is_interior(const list_elem *elem) {
  return elem != nullptr && elem->prev != nullptr && elem->next != nullptr;
}

static bool is_tail(const list_elem *elem) {
  return elem != nullptr && elem->prev != nullptr && elem->next == nullptr;
}

void list_init(list *list) {
  CHECK(list != nullptr, "list != ((void *)0)");
  list->head.prev = nullptr;
  list->head.next = &list->tail;
  list->tail.prev = &list->head;
  list->tail.next = nullptr;
}

list_elem *list_begin(list *list) {
  CHECK(list != nullptr, "list != ((void *)0)");
  return list->head.next;
}

list_elem *list_next(list_elem *elem) {
  CHECK(is_head(elem) || is_interior(elem), "is_head (elem) || is_interior (elem)");
  return elem->next;
}

list_elem *list_end(list *list) {
  CHECK(list != nullptr, "list != ((void *)0)");
  return &list->tail;
}

list_elem *list_rbegin(list *list) {
  CHECK(list != nullptr, "list != ((void *)0)");
  return list->tail.prev;
}

list_elem *list_prev(list_elem *elem) {
  CHECK(is_interior(elem) || is_tail(elem), "is_interior (elem) || is_tail (elem)");
  return elem->prev;
}

list_elem *list_rend(list *list) {
  CHECK(list != nullptr, "list != ((void *)0)");
  return &list->head;
}

list_elem *list_head(list *list) {
  CHECK(list != nullptr, "list != ((void *)0)");
  return &list->head;
}

list_elem *list_tail(list *list) {
  CHECK(list != nullptr, "list != ((void *)0)");
  return &list->tail;
}

size_t list_size(list *list) {
  size_t size = 0;
  for (list_elem *e = list_begin(list); e != list_end(list); e = list_next(e))
    size++;
  return size;
}

bool list_empty(list *list) {
  list_elem *begin = list_begin(list); // a null list is reported by list_begin, so it goes first
  return begin == list_end(list);
}

// Exchanges the contents of two link fields.
static void swap(list_elem **a, list_elem **b) {
  list_elem *t = *a;
  *a = *b;
  *b = t;
}

void list_insert(list_elem *before, list_elem *elem) {
  CHECK(is_interior(before) || is_tail(before), "is_interior (before) || is_tail (before)");
  CHECK(elem != nullptr, "elem != ((void *)0)");
  elem->prev = before->prev;
  elem->next = before;
  before->prev->next = elem;
  before->prev = elem;
}

void list_splice(list_elem *before, list_elem *first, list_elem *last) {
  CHECK(is_interior(before) || is_tail(before), "is_interior (before) || is_tail (before)");
  if (first == last)
    return;
  last = list_prev(last);
  CHECK(is_interior(first), "is_interior (first)");
  CHECK(is_interior(last), "is_interior (last)");

  first->prev->next = last->next;
  last->next->prev = first->prev;

  // Read only now: the range is out, so `before` may be the old `last` or the element ahead of
  // `first`.
  first->prev = before->prev;
  last->next = before;
  before->prev->next = first;
  before->prev = last;
}

void list_push_front(list *list, list_elem *elem) {
  list_insert(list_begin(list), elem);
}

void list_push_back(list *list, list_elem *elem) {
  list_insert(list_end(list), elem);
}

list_elem *list_remove(list_elem *elem) {
  CHECK(is_interior(elem), "is_interior (elem)");
  elem->prev->next = elem->next;
  elem->next->prev = elem->prev;
  return elem->next;
}

list_elem *list_pop_front(list *list) {
  list_elem *front = list_front(list);
  list_remove(front);
  return front;
}

list_elem *list_pop_back(list *list) {
  list_elem *back = list_back(list);
  list_remove(back);
  return back;
}

list_elem *list_front(list *list) {
  CHECK(!list_empty(list), "!list_empty (list)");
  return list->head.next;
}

list_elem *list_back(list *list) {
  CHECK(!list_empty(list), "!list_empty (list)");
  return list->tail.prev;
}

void list_reverse(list *list) {
  if (list_empty(list))
    return;
  // Each member's links are exchanged, so its old successor is now in `prev`.
  for (list_elem *e = list->head.next; e != &list->tail; e = e->prev)
    swap(&e->prev, &e->next);
  swap(&list->head.next, &list->tail.prev);
  swap(&list->head.next->prev, &list->tail.prev->next);
}
