/*
 * Links three local records through the C++ wrapper and prints them from last to first.
 */
#include <cstdio>
#include <echolog/list.hpp>

namespace {

struct word {
  const char *text;
  list_elem elem;
};

using word_view = echolog::list_view<word, &word::elem>;

void print_backwards(word_view words) {
  for (auto it = words.rbegin(); it != words.rend(); ++it)
    std::printf("%s ", it->text);
  std::printf("\n");
}

} // namespace

int main() {
  word words[] = {{"walk", {}}, {"both", {}}, {"ways", {}}};
  echolog::list<word, &word::elem> list;
  for (word &w : words)
    list.push_front(w);
  // push_front left ways, both, walk; reversing gives walk, both, ways, so the backward walk
  // prints "ways both walk".
  list.reverse();
  print_backwards(list);
  return 0;
}
