/* A C11 program that takes the installed list library through pkg-config. */
#include <stdio.h>

#include <echolog/kiv_plugin.h>
#include <echolog/list.h>

struct number {
  int value;
  struct list_elem elem;
};

static int value_of(const struct list_elem *e) {
  return list_entry(e, struct number, elem)->value;
}

/* Strict comparison: equal values answer false both ways, as list_sort needs of its order. */
static bool less(const struct list_elem *a, const struct list_elem *b, void *aux) {
  (void)aux;
  return value_of(a) < value_of(b);
}

int main(void) {
  /* Null links are fine here, since list_push_back sets both without reading them. The values go
     in as 3, 1, 2, so the program prints "1 2 3 size 3". */
  struct number numbers[] = {{3, {0, 0}}, {1, {0, 0}}, {2, {0, 0}}};
  struct list list;
  list_init(&list);
  for (size_t i = 0; i < sizeof numbers / sizeof numbers[0]; i++)
    list_push_back(&list, &numbers[i].elem);
  list_sort(&list, less, NULL);
  for (struct list_elem *e = list_begin(&list); e != list_end(&list); e = list_next(e))
    printf("%d ", value_of(e));
  printf("size %zu\n", list_size(&list));
  return 0;
}
