#include "syntax/tree_block.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

char *spare; // a block of kDirectBytes that a freed tree left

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

void relocate_and_ors(list *and_ors, ptrdiff_t delta);

void relocate_words(list *words, ptrdiff_t delta) {
  relocate_list<word>(words, delta, [delta](word *w) { w->text = moved(w->text, delta); });
}

void relocate_command(command *cmd, ptrdiff_t delta) {
  relocate_words(&cmd->assignments, delta);
  relocate_words(&cmd->words, delta);
  relocate_list<redirection>(&cmd->redirections, delta, [delta](redirection *r) {
    r->target = moved(r->target, delta);
    if (r->body != nullptr)
      r->body = moved(r->body, delta);
  });
  relocate_list<clause>(&cmd->clauses, delta, [delta](clause *c) {
    relocate_words(&c->patterns, delta);
    relocate_and_ors(&c->condition, delta);
    relocate_and_ors(&c->body, delta);
  });
  if (cmd->name != nullptr)
    cmd->name = moved(cmd->name, delta);
}

// Moves every link and text of the and-or lists at `and_ors`, and of the commands in them, by
// `delta`: the tree's block was copied or moved whole.
void relocate_and_ors(list *and_ors, ptrdiff_t delta) {
  auto fix_pipeline = [delta](pipeline *pl) {
    pl->text = moved(pl->text, delta);
    relocate_list<command>(&pl->commands, delta,
                           [delta](command *cmd) { relocate_command(cmd, delta); });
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
  reinterpret_cast<tree_start *>(block)->holds = 0;
  reinterpret_cast<tree_start *>(block)->direct = false;
  list *tree = reinterpret_cast<list *>(block);
  relocate_and_ors(tree, distance(room, block));
  return tree;
}

char *direct_block() {
  char *block = spare;
  spare = nullptr;
  return block != nullptr ? block : static_cast<char *>(malloc(kDirectBytes));
}

void direct_block_free(char *block) {
  if (spare == nullptr)
    spare = block;
  else
    free(block);
}

void tree_free(list *tree) {
  if (reinterpret_cast<tree_start *>(tree)->direct)
    direct_block_free(reinterpret_cast<char *>(tree));
  else
    free(tree);
}
