// boost::intrusive::list, as a C++ program would take it (its default hooks and options), on the
// same inputs as the list library: the sort, push_back and erase, range splice and walk.
#include <benchmark/benchmark.h>

#include <boost/intrusive/list.hpp>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench.h"
#include "sort_inputs.h"

namespace {

struct boost_record : boost::intrusive::list_base_hook<> {
  int key;
};
using boost_list = boost::intrusive::list<boost_record>;

bool operator<(const boost_record &a, const boost_record &b) {
  return a.key < b.key;
}

// n records with the keys 0 to n-1, in memory order.
std::unique_ptr<boost_record[]> make_records(size_t n) {
  std::unique_ptr<boost_record[]> records(new boost_record[n]);
  for (size_t i = 0; i < n; i++)
    records[i].key = static_cast<int>(i);
  return records;
}

// Sorts the records laid out as the list library's sort benchmark lays them out; each iteration
// links them into the input order first, untimed.
void sort_boost(benchmark::State &state, input kind, bool scattered) {
  size_t n = state.range(0);
  std::mt19937 random(n);
  std::vector<int> keys = keys_for(kind, n, random);
  std::vector<size_t> slots = layout_for(scattered, n, random);
  std::unique_ptr<boost_record[]> records(new boost_record[n]);
  std::vector<boost_record *> order(n);
  for (size_t i = 0; i < n; i++) {
    order[i] = &records[slots[i]];
    order[i]->key = keys[i];
  }
  boost_list list;
  for (auto _ : state) {
    state.PauseTiming();
    list.clear();
    for (boost_record *r : order)
      list.push_back(*r);
    state.ResumeTiming();
    list.sort();
    benchmark::ClobberMemory();
  }
  list.clear();
  state.SetItemsProcessed(state.iterations() * n);
}

void push_erase_boost(benchmark::State &state) {
  size_t n = state.range(0);
  std::unique_ptr<boost_record[]> records = make_records(n);
  boost_list list;
  for (auto _ : state) {
    for (size_t i = 0; i < n; i++)
      list.push_back(records[i]);
    while (!list.empty())
      list.pop_front();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// With its size kept (the default), the list counts the members of a range it moves to another
// list; the whole list moves back without counting.
void splice_boost(benchmark::State &state) {
  size_t n = state.range(0);
  std::unique_ptr<boost_record[]> records = make_records(n);
  boost_list list, other;
  for (size_t i = 0; i < n; i++)
    list.push_back(records[i]);
  auto first = list.iterator_to(records[n / 4]), last = list.iterator_to(records[3 * n / 4]);
  for (auto _ : state) {
    other.splice(other.end(), list, first, last);
    list.splice(last, other);
    benchmark::ClobberMemory();
  }
  list.clear();
}

void walk_boost(benchmark::State &state) {
  size_t n = state.range(0);
  std::unique_ptr<boost_record[]> records = make_records(n);
  boost_list list;
  for (size_t i = 0; i < n; i++)
    list.push_back(records[i]);
  for (auto _ : state) {
    long sum = 0;
    for (const boost_record &each : list)
      sum += each.key;
    benchmark::DoNotOptimize(sum);
  }
  list.clear();
  state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

void register_boost_benchmarks(bool quick) {
  for (int k = 0; k < kInputs; k++) {
    input kind = static_cast<input>(k);
    for (bool scattered : {false, true}) {
      std::string name = std::string("sort/") + kInputNames[k] +
                         (scattered ? "/scattered/" : "/memory/") + "boost_intrusive";
      auto *b = benchmark::RegisterBenchmark(
          name.c_str(), [=](benchmark::State &s) { sort_boost(s, kind, scattered); });
      for (long n : sort_sizes(quick))
        b->Arg(n);
      b->Unit(benchmark::kMicrosecond);
    }
  }
  register_scaling_benchmark("push_erase/boost_intrusive", push_erase_boost, quick);
  register_scaling_benchmark("splice/boost_intrusive", splice_boost, quick);
  register_scaling_benchmark("walk/boost_intrusive", walk_boost, quick);
}
