/*
 * Sorts in passes: each pass finds neighbouring pairs of ascending runs and merges each pair in
 * place by relinking, until a pass leaves at most one run. Ranges are half-open, up to the tail
 * sentinel.
 */
#include "unchecked_sort.h"

#include "raw_links.h"

namespace {

bool is_sorted(list_elem *a, list_elem *b, list_less_func *less, void *aux) {
  if (a != b)
    for (a = a->next; a != b; a = a->next)
      if (less(a, a->prev, aux))
        return false;
  return true;
}

// Needs a != b, since the search steps on before it compares.
list_elem *find_end_of_run(list_elem *a, list_elem *b, list_less_func *less, void *aux) {
  do
    a = a->next;
  while (a != b && !less(a, a->prev, aux));
  return a;
}

template <bool Recheck>
void inplace_merge(list_elem *a0, list_elem *a1b0, list_elem *b1, list_less_func *less, void *aux) {
  if (Recheck && (!is_sorted(a0, a1b0, less, aux) || !is_sorted(a1b0, b1, less, aux)))
    __builtin_trap();
  while (a0 != a1b0 && a1b0 != b1) {
    // On a tie a0 advances, so equal elements keep their order.
    if (less(a1b0, a0, aux)) {
      a1b0 = a1b0->next;
      link_splice(a0, a1b0->prev, a1b0);
    } else {
      a0 = a0->next;
    }
  }
}

template <bool Recheck> void sort(list *list, list_less_func *less, void *aux) {
  list_elem *end = &list->tail;
  // Runs the pass leaves, a merged pair counting once: 3 1 2 merges 3 with 1 2, counts 1 and needs
  // no second pass.
  size_t runs;
  do {
    runs = 0;
    for (list_elem *a0 = list->head.next; a0 != end;) {
      runs++;
      list_elem *a1b0 = find_end_of_run(a0, end, less, aux);
      if (a1b0 == end)
        break;
      list_elem *b1 = find_end_of_run(a1b0, end, less, aux);
      inplace_merge<Recheck>(a0, a1b0, b1, less, aux);
      a0 = b1;
    }
  } while (runs > 1);
  if (Recheck && !is_sorted(list->head.next, end, less, aux))
    __builtin_trap();
}

} // namespace

void unchecked_sort(list *list, list_less_func *less, void *aux) {
  sort<true>(list, less, aux);
}

void unchecked_sort_without_rechecks(list *list, list_less_func *less, void *aux) {
  sort<false>(list, less, aux);
}
