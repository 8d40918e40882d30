// list_sort against std::list::sort and the unchecked reference, on the same keys; and the same
// list_sort called in Echolog.so against the copy linked from the static library.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench.h"
#include "list.h"
#include "record.h"
#include "sort_inputs.h"
#include "unchecked_sort.h"

namespace {

enum class sorter { list_sort, list_sort_shared, unchecked, unchecked_without_rechecks };

// Echolog.so's own list_sort: the same object code as the static library's, called across the
// shared object's boundary.
decltype(&list_sort) shared_list_sort() {
  static decltype(&list_sort) sort = [] {
    void *handle = dlopen(ECHOLOG_SO, RTLD_NOW);
    void *symbol = handle ? dlsym(handle, "list_sort") : nullptr;
    if (symbol == nullptr) {
      fprintf(stderr, "%s\n", dlerror());
      exit(1);
    }
    return reinterpret_cast<decltype(&list_sort)>(symbol);
  }();
  return sort;
}

// Sorts a list of records laid out as asked; each iteration relinks the records into the input
// order first, untimed.
void bench_list(benchmark::State &state, sorter which, input kind, bool scattered) {
  size_t n = state.range(0);
  std::mt19937 random(n);
  std::vector<int> keys = keys_for(kind, n, random);
  std::vector<size_t> slots = layout_for(scattered, n, random);
  std::unique_ptr<record[]> records(new record[n]);
  std::vector<record *> order(n);
  for (size_t i = 0; i < n; i++) {
    order[i] = &records[slots[i]];
    order[i]->key = keys[i];
  }
  list list;
  void (*const shared_sort)(::list *, list_less_func *, void *) =
      which == sorter::list_sort_shared ? shared_list_sort() : nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    list_init(&list);
    list_elem *prev = &list.head;
    for (record *r : order) {
      prev->next = &r->elem;
      r->elem.prev = prev;
      prev = &r->elem;
    }
    prev->next = &list.tail;
    list.tail.prev = prev;
    state.ResumeTiming();
    switch (which) {
    case sorter::list_sort:
      list_sort(&list, key_less, nullptr);
      break;
    case sorter::list_sort_shared:
      shared_sort(&list, key_less, nullptr);
      break;
    case sorter::unchecked:
      unchecked_sort(&list, key_less, nullptr);
      break;
    case sorter::unchecked_without_rechecks:
      unchecked_sort_without_rechecks(&list, key_less, nullptr);
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The same for std::list<int>: nodes are allocated in memory order, then spliced into the
// layout's order; each iteration splices them back into the input order, untimed.
void bench_std_list(benchmark::State &state, input kind, bool scattered) {
  size_t n = state.range(0);
  std::mt19937 random(n);
  std::vector<int> keys = keys_for(kind, n, random);
  std::vector<size_t> slots = layout_for(scattered, n, random);
  std::list<int> list(n);
  std::vector<std::list<int>::iterator> nodes;
  for (auto it = list.begin(); it != list.end(); ++it)
    nodes.push_back(it);
  std::vector<std::list<int>::iterator> order(n);
  for (size_t i = 0; i < n; i++) {
    order[i] = nodes[slots[i]];
    *order[i] = keys[i];
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (auto it : order)
      list.splice(list.end(), list, it);
    state.ResumeTiming();
    list.sort();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

void register_sort_benchmarks(bool quick) {
  std::vector<long> sizes = sort_sizes(quick);
  for (int k = 0; k < kInputs; k++) {
    input kind = static_cast<input>(k);
    for (bool scattered : {false, true}) {
      std::string prefix =
          std::string("sort/") + kInputNames[k] + (scattered ? "/scattered/" : "/memory/");
      auto add = [&](const char *name, auto &&run) {
        auto *b = benchmark::RegisterBenchmark((prefix + name).c_str(), run);
        for (long n : sizes)
          b->Arg(n);
        b->Unit(benchmark::kMicrosecond);
      };
      add("list_sort",
          [=](benchmark::State &s) { bench_list(s, sorter::list_sort, kind, scattered); });
      add("unchecked",
          [=](benchmark::State &s) { bench_list(s, sorter::unchecked, kind, scattered); });
      add("unchecked_without_rechecks", [=](benchmark::State &s) {
        bench_list(s, sorter::unchecked_without_rechecks, kind, scattered);
      });
      add("std_list", [=](benchmark::State &s) { bench_std_list(s, kind, scattered); });
      if (kind == input::random && !scattered)
        add("list_sort_shared",
            [=](benchmark::State &s) { bench_list(s, sorter::list_sort_shared, kind, scattered); });
    }
  }
}
