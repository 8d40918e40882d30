// The C++ view against the C calls it stands for, on the same records: a walk and the sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "bench.h"
#include "list.h"
#include "list.hpp"
#include "record.h"

namespace {

// n records with shuffled keys, on `list` in memory order.
struct records {
  std::unique_ptr<record[]> items;
  size_t n;
  struct list list;

  explicit records(size_t count) : items(new record[count]), n(count) {
    std::vector<int> keys(n);
    for (size_t i = 0; i < n; i++)
      keys[i] = static_cast<int>(i);
    std::mt19937 random(n);
    std::shuffle(keys.begin(), keys.end(), random);
    for (size_t i = 0; i < n; i++)
      items[i].key = keys[i];
    relink();
  }
  // Links the records into memory order again, by plain writes.
  void relink() {
    list_init(&list);
    list_elem *prev = &list.head;
    for (size_t i = 0; i < n; i++) {
      prev->next = &items[i].elem;
      items[i].elem.prev = prev;
      prev = &items[i].elem;
    }
    prev->next = &list.tail;
    list.tail.prev = prev;
  }
};

// The records of size n that every benchmark here shares, so that the view and the C calls work on
// the very same memory.
records &shared_records(size_t n) {
  static std::map<size_t, std::unique_ptr<records>> made;
  std::unique_ptr<records> &r = made[n];
  if (!r)
    r.reset(new records(n));
  return *r;
}

void walk_c(benchmark::State &state) {
  records &r = shared_records(state.range(0));
  r.relink();
  for (auto _ : state) {
    long sum = 0;
    // The end is taken once, as the view's range-for takes it.
    for (list_elem *e = list_begin(&r.list), *end = list_end(&r.list); e != end; e = list_next(e))
      sum += list_entry(e, record, elem)->key;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * r.n);
}

void walk_view(benchmark::State &state) {
  records &r = shared_records(state.range(0));
  r.relink();
  echolog::list_view<record, &record::elem> view(r.list);
  for (auto _ : state) {
    long sum = 0;
    for (const record &each : view)
      sum += each.key;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * r.n);
}

// Each iteration puts the records back into memory order (and so their keys into the shuffled
// order), untimed.
void sort_c(benchmark::State &state) {
  records &r = shared_records(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    r.relink();
    state.ResumeTiming();
    list_sort(&r.list, key_less, nullptr);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * r.n);
}

void sort_view(benchmark::State &state) {
  records &r = shared_records(state.range(0));
  echolog::list_view<record, &record::elem> view(r.list);
  for (auto _ : state) {
    state.PauseTiming();
    r.relink();
    state.ResumeTiming();
    view.sort([](const record &a, const record &b) { return a.key < b.key; });
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * r.n);
}

} // namespace

void register_view_benchmarks(bool quick) {
  auto add = [](const char *name, void (*run)(benchmark::State &), std::vector<long> sizes) {
    auto *b = benchmark::RegisterBenchmark(name, run);
    for (long n : sizes)
      b->Arg(n);
    b->Unit(benchmark::kMicrosecond);
  };
  std::vector<long> walked = {quick ? 1000 : 1000000};
  std::vector<long> sorted = {1000, 1000000};
  if (quick)
    sorted = {1000};
  add("view/walk/c_loop", walk_c, walked);
  add("view/walk/range_for", walk_view, walked);
  add("view/sort/list_sort", sort_c, sorted);
  add("view/sort/lambda", sort_view, sorted);
}
