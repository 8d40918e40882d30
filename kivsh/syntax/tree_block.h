// The block a line's tree lives in: its records and texts one after the other in one malloc block,
// which begins with the list of and-or lists and which one free releases.
#pragma once

#include <stddef.h>
#include <stdlib.h>

#include "syntax/tree.h"

// Where the records and the texts of the tree go: one region, each record or text after the one
// made before it (records aligned), so that the tree ends where the last text ends. When one would
// overflow, `base` becomes null: nothing more is written, but `bytes` still grows to the whole
// tree's, for a second pass into a block of that size.
struct builder {
  char *base;
  size_t capacity;
  size_t bytes; // used from base so far, the list of and-or lists included
};

// Room for `size` bytes in `out` at an offset that is a multiple of `align`; null once `out`
// overflowed.
inline char *builder_room(builder *out, size_t size, size_t align) {
  size_t offset = (out->bytes + align - 1) & ~(align - 1);
  out->bytes = offset + size;
  if (out->base == nullptr)
    return nullptr;
  if (out->bytes > out->capacity) {
    out->base = nullptr;
    return nullptr;
  }
  return out->base + offset;
}

// A short line's tree is built right in a block of kDirectBytes, which malloc keeps at hand from
// one line to the next; a longer line's first pass goes into a scratch room on the stack, which
// most trees fit, and is then copied into a block of its exact size. A tree that does not fit its
// first room is built again, in a block of the size the first pass measured.
const size_t kDirectLength = 64;
const size_t kDirectBytes = 2048;
const size_t kScratchBytes = 32 * 1024;

// How a block begins: the list of and-or lists, which is all a plugin reads of it, then the size
// of the whole block, for a copy, and what its holders and tree_free need to know.
struct tree_start {
  list and_ors;
  size_t bytes;
  int holds;   // holders that have not given it up yet (exec/functions.h)
  bool direct; // a block of kDirectBytes, which tree_free keeps for the next short line
};

// A builder over the `capacity` bytes at `base`, which begin with an empty list of and-or lists.
inline builder start_builder(char *base, size_t capacity) {
  list_init(reinterpret_cast<list *>(base));
  reinterpret_cast<tree_start *>(base)->holds = 0;
  reinterpret_cast<tree_start *>(base)->direct = false;
  return {base, capacity, sizeof(tree_start)};
}

// A block of kDirectBytes: the one a freed short line's tree left, else a new one; null when
// there is no memory. direct_block_free gives it back.
char *direct_block();
void direct_block_free(char *block);

// Frees the block of the tree that build_tree or copy_built made. One block of kDirectBytes is
// kept for the next short line: too large for malloc's per-thread cache, such a block cost a
// tenth of the time of a line such as `:` to take and give back.
void tree_free(list *tree);

// Notes the size of the tree `out` built in its block, once it is whole.
inline void finish_builder(const builder *out) {
  reinterpret_cast<tree_start *>(out->base)->bytes = out->bytes;
}

// The tree built in the first `bytes` at `room`, in a malloc block of that size; null when there
// is no memory for it.
list *copy_built(const char *room, size_t bytes);

// The tree that `write(builder *out, list *and_ors)` writes into `out`, whose list of and-or lists
// `and_ors` begins it, in a block of `bytes` it measured before; null when there is no memory.
template <typename Write> list *build_measured(size_t bytes, Write write) {
  char *block = static_cast<char *>(malloc(bytes));
  if (block == nullptr)
    return nullptr;
  builder fill = start_builder(block, bytes);
  write(&fill, reinterpret_cast<list *>(block));
  finish_builder(&fill);
  return reinterpret_cast<list *>(block);
}

// The tree `write` writes, as build_measured's, right in a block of kDirectBytes, or in a second
// pass when it does not fit. Null when `write` failed, or, with *out_of_memory set, when there was
// no memory for the block.
template <typename Write> list *build_direct(Write write, bool *out_of_memory) {
  char *block = direct_block();
  if (block == nullptr) {
    *out_of_memory = true;
    return nullptr;
  }
  builder built = start_builder(block, kDirectBytes);
  if (!write(&built, reinterpret_cast<list *>(block))) {
    direct_block_free(block);
    return nullptr;
  }
  if (built.base != nullptr) {
    finish_builder(&built);
    reinterpret_cast<tree_start *>(block)->direct = true;
    return reinterpret_cast<list *>(block);
  }
  direct_block_free(block);
  list *tree = build_measured(built.bytes, write);
  *out_of_memory = tree == nullptr;
  return tree;
}

// As build_direct, with the first pass in the scratch room, copied into a block of its size.
template <typename Write> list *build_through_scratch(Write write, bool *out_of_memory) {
  alignas(alignof(max_align_t)) char scratch[kScratchBytes];
  builder built = start_builder(scratch, kScratchBytes);
  if (!write(&built, reinterpret_cast<list *>(scratch)))
    return nullptr;
  if (built.base != nullptr)
    finish_builder(&built);
  list *tree =
      built.base != nullptr ? copy_built(scratch, built.bytes) : build_measured(built.bytes, write);
  *out_of_memory = tree == nullptr;
  return tree;
}

// The tree `write` writes for a text of `length` bytes (false when the text does not parse, and
// then called once only), in a block of its own. Null when `write` failed, or, with
// *out_of_memory set, when there was no memory for the block.
template <typename Write> list *build_tree(size_t length, Write write, bool *out_of_memory) {
  *out_of_memory = false;
  return length <= kDirectLength ? build_direct(write, out_of_memory)
                                 : build_through_scratch(write, out_of_memory);
}
