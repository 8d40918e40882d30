// The record the sort benchmarks order: an int key and its link.
#pragma once

#include "list.h"

struct record {
  int key;
  list_elem elem;
};

// Orders records by key; `aux` is unused.
inline bool key_less(const list_elem *a, const list_elem *b, void *) {
  return list_entry(a, record, elem)->key < list_entry(b, record, elem)->key;
}
