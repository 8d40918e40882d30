// Reference sorts for the benchmarks: the library's natural merge sort with raw links and no
// precondition checks.
#pragma once

#include "list.h"

// The same algorithm asking `less` the same questions as list_sort, merge re-checks and final
// check included, but with no precondition tests and no aborts.
void unchecked_sort(list *list, list_less_func *less, void *aux);

// The same without the merge re-checks and the final check: only the run searches and merges.
void unchecked_sort_without_rechecks(list *list, list_less_func *less, void *aux);
