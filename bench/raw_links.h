// The link writes of the constant-time list operations, out of line and unchecked: what the
// library's operations cost without their checks.
#pragma once

#include "list.h"

[[gnu::noinline]] void raw_insert(list_elem *before, list_elem *elem);
[[gnu::noinline]] list_elem *raw_remove(list_elem *elem);
[[gnu::noinline]] void raw_push_back(list *list, list_elem *elem);
[[gnu::noinline]] list_elem *raw_pop_front(list *list);
[[gnu::noinline]] void raw_splice(list_elem *before, list_elem *first, list_elem *last);
