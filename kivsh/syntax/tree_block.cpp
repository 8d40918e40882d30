#include "syntax/tree_block.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "syntax/parse.h"

namespace {

template <typename T> T *moved(T *pointer, ptrdiff_t delta) {
  return reinterpret_cast<T *>(reinterpret_cast<uintptr_t>(pointer) + delta);
}

// How far `to` lies from `from`, in bytes, for pointers into different objects.
ptrdiff_t distance(const char *from, const char *to) {
  return static_cast<ptrdiff_t>(reinterpret_cast<uintptr_t>(to) -
                                reinterpret_cast<uintptr_t>(from));
}

// Moves the links of list `l` of T, copied with its members, by `delta`, and hands each member to
// `fix` once its own links are moved. The walk follows the links themselves: the tree is the
// parser's own, and well formed.
template <typename T, typename Fix> void relocate_list(list *l, ptrdiff_t delta, Fix fix) {
  l->head.next = moved(l->head.next, delta);
  l->tail.prev = moved(l->tail.prev, delta);
  for (list_elem *e = l->head.next; e != &l->tail; e = e->next) {
    e->prev = moved(e->prev, delta);
    e->next = moved(e->next, delta);
    fix(list_entry(e, T, elem));
  }
}

// Moves every link and text of the tree at `and_ors` by `delta`: the tree's block was copied or
// moved whole.
void relocate(list *and_ors, ptrdiff_t delta) {
  auto fix_word = [delta](word *w) { w->text = moved(w->text, delta); };
  auto fix_redirection = [delta](redirection *r) { r->target = moved(r->target, delta); };
  auto fix_command = [&](command *cmd) {
    relocate_list<word>(&cmd->assignments, delta, fix_word);
    relocate_list<word>(&cmd->words, delta, fix_word);
    relocate_list<redirection>(&cmd->redirections, delta, fix_redirection);
  };
  auto fix_pipeline = [&](pipeline *pl) {
    pl->text = moved(pl->text, delta);
    relocate_list<command>(&pl->commands, delta, fix_command);
  };
  relocate_list<and_or>(and_ors, delta, [&](and_or *ao) {
    ao->text = moved(ao->text, delta);
    relocate_list<pipeline>(&ao->pipelines, delta, fix_pipeline);
  });
}

} // namespace

list *copy_built(const char *room, size_t bytes) {
  char *block = static_cast<char *>(malloc(bytes));
  if (block == nullptr)
    return nullptr;
  memcpy(block, room, bytes);
  list *tree = reinterpret_cast<list *>(block);
  relocate(tree, distance(room, block));
  return tree;
}

list *parse_copy(list *tree) {
  // The last and-or list's text is the last thing written in the block: it ends the block.
  size_t size = sizeof(list);
  if (!list_empty(tree)) {
    const char *text = list_entry(list_back(tree), and_or, elem)->text;
    size = distance(reinterpret_cast<char *>(tree), text) + strlen(text) + 1;
  }
  char *block = static_cast<char *>(malloc(size));
  if (block == nullptr)
    return nullptr;
  memcpy(block, tree, size);
  ptrdiff_t delta = distance(reinterpret_cast<char *>(tree), block);
  list *copy = reinterpret_cast<list *>(block);
  relocate(copy, delta);
  return copy;
}
