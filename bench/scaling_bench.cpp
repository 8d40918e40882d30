// The list library's push_back and erase, range splice and walk (in C and by the C++ view) from
// 1e3 to 1e6 members, against the same link writes unchecked and against std::list
// (boost_bench.cpp adds Boost.Intrusive).
#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "bench.h"
#include "list.h"
#include "list.hpp"
#include "raw_links.h"
#include "record.h"
#include "sort_inputs.h"

namespace {

// n records with the keys 0 to n-1, in memory order.
struct records {
  std::unique_ptr<record[]> items;
  size_t n;
  explicit records(size_t count) : items(new record[count]), n(count) {
    for (size_t i = 0; i < n; i++)
      items[i].key = static_cast<int>(i);
  }
};

// The records on `list` in memory order, linked by the library.
void fill(list *list, records &r) {
  list_init(list);
  for (size_t i = 0; i < r.n; i++)
    list_push_back(list, &r.items[i].elem);
}

// Pushes every record to the back of an empty list, then erases them all from the front.
void push_erase_list(benchmark::State &state) {
  records r(state.range(0));
  list l;
  for (auto _ : state) {
    list_init(&l);
    for (size_t i = 0; i < r.n; i++)
      list_push_back(&l, &r.items[i].elem);
    while (!list_empty(&l))
      list_pop_front(&l);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * r.n);
}

void push_erase_unchecked(benchmark::State &state) {
  records r(state.range(0));
  list l;
  for (auto _ : state) {
    list_init(&l);
    for (size_t i = 0; i < r.n; i++)
      link_insert(&l.tail, &r.items[i].elem);
    while (l.head.next != &l.tail)
      link_remove(l.head.next);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * r.n);
}

void push_erase_std(benchmark::State &state) {
  size_t n = state.range(0);
  std::list<int> l;
  for (auto _ : state) {
    for (size_t i = 0; i < n; i++)
      l.push_back(static_cast<int>(i));
    while (!l.empty())
      l.pop_front();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Moves the middle half of the members to another list and back; one iteration is both splices.
void splice_list(benchmark::State &state) {
  records r(state.range(0));
  list l, other;
  fill(&l, r);
  list_init(&other);
  list_elem *first = &r.items[r.n / 4].elem, *last = &r.items[3 * r.n / 4].elem;
  for (auto _ : state) {
    list_splice(list_end(&other), first, last);
    list_splice(last, list_begin(&other), list_end(&other));
    benchmark::ClobberMemory();
  }
}

void splice_unchecked(benchmark::State &state) {
  records r(state.range(0));
  list l, other;
  fill(&l, r);
  list_init(&other);
  list_elem *first = &r.items[r.n / 4].elem, *last = &r.items[3 * r.n / 4].elem;
  for (auto _ : state) {
    link_splice(&other.tail, first, last);
    link_splice(last, other.head.next, &other.tail);
    benchmark::ClobberMemory();
  }
}

// std::list counts the members of a range it moves to another list; the whole list moves back
// without counting.
void splice_std(benchmark::State &state) {
  size_t n = state.range(0);
  std::list<int> l(n), other;
  auto first = std::next(l.begin(), n / 4), last = std::next(l.begin(), 3 * n / 4);
  for (auto _ : state) {
    other.splice(other.end(), l, first, last);
    l.splice(last, other);
    benchmark::ClobberMemory();
  }
}

// Adds up the keys front to back.
void walk_list(benchmark::State &state) {
  records r(state.range(0));
  list l;
  fill(&l, r);
  for (auto _ : state) {
    long sum = 0;
    for (list_elem *e = list_begin(&l); e != list_end(&l); e = list_next(e))
      sum += list_entry(e, record, elem)->key;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * r.n);
}

void walk_view(benchmark::State &state) {
  records r(state.range(0));
  list l;
  fill(&l, r);
  echolog::list_view<record, &record::elem> view(l);
  for (auto _ : state) {
    long sum = 0;
    for (const record &each : view)
      sum += each.key;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * r.n);
}

void walk_unchecked(benchmark::State &state) {
  records r(state.range(0));
  list l;
  fill(&l, r);
  for (auto _ : state) {
    long sum = 0;
    for (list_elem *e = l.head.next; e != &l.tail; e = e->next)
      sum += list_entry(e, record, elem)->key;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * r.n);
}

void walk_std(benchmark::State &state) {
  size_t n = state.range(0);
  std::list<int> l;
  for (size_t i = 0; i < n; i++)
    l.push_back(static_cast<int>(i));
  for (auto _ : state) {
    long sum = 0;
    for (int key : l)
      sum += key;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

void register_scaling_benchmark(const char *name, void (*run)(benchmark::State &), bool quick) {
  auto *b = benchmark::RegisterBenchmark((std::string("scaling/") + name).c_str(), run);
  for (long n : sort_sizes(quick))
    b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

void register_scaling_benchmarks(bool quick) {
  register_scaling_benchmark("push_erase/list", push_erase_list, quick);
  register_scaling_benchmark("push_erase/unchecked", push_erase_unchecked, quick);
  register_scaling_benchmark("push_erase/std_list", push_erase_std, quick);
  register_scaling_benchmark("splice/list", splice_list, quick);
  register_scaling_benchmark("splice/unchecked", splice_unchecked, quick);
  register_scaling_benchmark("splice/std_list", splice_std, quick);
  register_scaling_benchmark("walk/list", walk_list, quick);
  register_scaling_benchmark("walk/unchecked", walk_unchecked, quick);
  register_scaling_benchmark("walk/std_list", walk_std, quick);
  register_scaling_benchmark("walk_view/list", walk_view, quick);
}
