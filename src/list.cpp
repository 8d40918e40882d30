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

// True when no element of [a, b) but a orders strictly before the element ahead of it.
static bool is_sorted(list_elem *a, list_elem *b, list_less_func *less, void *aux) {
  if (a != b)
    while ((a = list_next(a)) != b)
      if (less(a, list_prev(a), aux))
        return false;
  return true;
}

// The first element after the run that starts at `a`: the first that orders strictly before its
// predecessor, or `b`. Equal neighbours stay in one run.
static list_elem *find_end_of_run(list_elem *a, list_elem *b, list_less_func *less, void *aux) {
  CHECK(a != nullptr, "a != ((void *)0)");
  CHECK(b != nullptr, "b != ((void *)0)");
  CHECK(less != nullptr, "less != ((void *)0)");
  CHECK(a != b, "a != b");
  do
    a = list_next(a);
  while (a != b && !less(a, list_prev(a), aux));
  return a;
}

// Merges the sorted ranges [a0, a1b0) and [a1b0, b1) in place. Only an element of the second range
// that orders strictly before the first range's current element overtakes it, so the merge is
// stable; b1 is never moved.
static void inplace_merge(list_elem *a0, list_elem *a1b0, list_elem *b1, list_less_func *less,
                          void *aux) {
  CHECK(a0 != nullptr, "a0 != ((void *)0)");
  CHECK(a1b0 != nullptr, "a1b0 != ((void *)0)");
  CHECK(b1 != nullptr, "b1 != ((void *)0)");
  CHECK(less != nullptr, "less != ((void *)0)");
  CHECK(is_sorted(a0, a1b0, less, aux), "is_sorted (a0, a1b0, less, aux)");
  CHECK(is_sorted(a1b0, b1, less, aux), "is_sorted (a1b0, b1, less, aux)");
  while (a0 != a1b0 && a1b0 != b1) {
    if (less(a1b0, a0, aux)) {
      a1b0 = list_next(a1b0);
      list_splice(a0, list_prev(a1b0), a1b0);
    } else {
      a0 = list_next(a0);
    }
  }
}

// One pass of the sort: merges the runs pairwise, first with second and so on, and returns how
// many runs the pass leaves.
[[gnu::flatten]] static size_t merge_runs(list *list, list_less_func *less, void *aux) {
  size_t runs = 0;
  list_elem *a0 = list_begin(list);
  while (a0 != list_end(list)) {
    runs++;
    list_elem *a1b0 = find_end_of_run(a0, list_end(list), less, aux);
    if (a1b0 == list_end(list))
      break;
    list_elem *b1 = find_end_of_run(a1b0, list_end(list), less, aux);
    inplace_merge(a0, a1b0, b1, less, aux);
    a0 = b1;
  }
  return runs;
}

void list_sort(list *list, list_less_func *less, void *aux) {
  CHECK(list != nullptr, "list != ((void *)0)");
  CHECK(less != nullptr, "less != ((void *)0)");
  // A strict weak order leaves fewer runs after every pass. An order that answers true both ways
  // for some pair need not, so the passes also stop when the count does not fall, and the final
  // check then reports the order.
  size_t runs = merge_runs(list, less, aux);
  for (size_t previous = runs; runs > 1; previous = runs) {
    runs = merge_runs(list, less, aux);
    if (runs >= previous)
      break;
  }
  bool sorted = is_sorted(list_begin(list), list_end(list), less, aux);
  CHECK(sorted, "is_sorted (list_begin (list), list_end (list), less, aux)");
}

void list_insert_ordered(list *list, list_elem *elem, list_less_func *less, void *aux) {
  CHECK(list != nullptr, "list != ((void *)0)");
  CHECK(elem != nullptr, "elem != ((void *)0)");
  CHECK(less != nullptr, "less != ((void *)0)");
  list_elem *e = list_begin(list);
  while (e != list_end(list) && !less(elem, e, aux))
    e = list_next(e);
  list_insert(e, elem);
}

void list_unique(list *list, struct list *duplicates, list_less_func *less, void *aux) {
  CHECK(list != nullptr, "list != ((void *)0)");
  CHECK(less != nullptr, "less != ((void *)0)");
  // Appending the removed members to the list being walked would never end.
  CHECK(duplicates != list, "duplicates != list");
  if (list_empty(list))
    return;
  list_elem *elem = list_begin(list);
  for (list_elem *next; (next = list_next(elem)) != list_end(list);) {
    if (less(elem, next, aux) || less(next, elem, aux)) {
      elem = next;
    } else {
      list_remove(next);
      if (duplicates != nullptr)
        list_push_back(duplicates, next);
    }
  }
}

list_elem *list_max(list *list, list_less_func *less, void *aux) {
  list_elem *max = list_begin(list);
  CHECK(less != nullptr, "less != ((void *)0)");
  if (max != list_end(list))
    for (list_elem *e = list_next(max); e != list_end(list); e = list_next(e))
      if (less(max, e, aux))
        max = e;
  return max;
}

list_elem *list_min(list *list, list_less_func *less, void *aux) {
  list_elem *min = list_begin(list);
  CHECK(less != nullptr, "less != ((void *)0)");
  if (min != list_end(list))
    for (list_elem *e = list_next(min); e != list_end(list); e = list_next(e))
      if (less(e, min, aux))
        min = e;
  return min;
}
