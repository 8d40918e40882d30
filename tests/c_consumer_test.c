/* The public headers compile as C11 and the library links into a C program; list_entry gets from
 * an element, const or not, back to its record. */
#include "kiv_plugin.h"
#include "list.h"

struct item {
  int key;
  struct list_elem elem;
};

static bool key_less(const struct list_elem *a, const struct list_elem *b, void *aux) {
  (void)aux;
  return list_entry(a, struct item, elem)->key < list_entry(b, struct item, elem)->key;
}

int main(void) {
  struct list list;
  struct item item = {1, {0, 0}};
  list_init(&list);
  list.head.next = &item.elem;
  item.elem.prev = &list.head;
  item.elem.next = &list.tail;
  list.tail.prev = &item.elem;
  const struct list_elem *member = list_begin(&list);
  bool found = list_entry(member, struct item, elem) == &item;
  return found && !key_less(member, member, NULL) && list_size(&list) == 1 && !list_empty(&list)
             ? 0
             : 1;
}
