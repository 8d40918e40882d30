/* The public headers compile as C11 and the library links into a C program. */
#include "kiv_plugin.h"
#include "list.h"

struct item {
  int key;
  struct list_elem elem;
};

int main(void) {
  struct list list;
  struct item item = {1, {0, 0}};
  list_init(&list);
  list.head.next = &item.elem;
  item.elem.prev = &list.head;
  item.elem.next = &list.tail;
  list.tail.prev = &item.elem;
  return list_size(&list) == 1 && !list_empty(&list) ? 0 : 1;
}
