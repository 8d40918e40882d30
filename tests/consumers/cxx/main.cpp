#include <cstdio>
#include <echolog/list.h>

namespace {

struct word {
  const char *text;
  list_elem elem;
};

} // namespace

int main() {
  word words[] = {{"walk", {}}, {"both", {}}, {"ways", {}}};
  list list;
  list_init(&list);
  for (word &w : words)
    list_push_front(&list, &w.elem);
  list_reverse(&list);
  for (list_elem *e = list_rbegin(&list); e != list_rend(&list); e = list_prev(e))
    std::printf("%s ", list_entry(e, word, elem)->text);
  std::printf("\n");
  return 0;
}
