// The constant-time operations against std::list and against the same link writes out of line.
#include <benchmark/benchmark.h>

#include <list>
#include <vector>

#include "bench.h"
#include "list.h"
#include "raw_links.h"

namespace {

constexpr int kMembers = 1000;

// The links point into the vector's buffer and at the list's own head and tail, so a filled_list
// must stay where it was built: a copy's links would still lead to the original, and growing elems
// would leave them dangling.
struct filled_list {
  struct list list;
  std::vector<list_elem> elems = std::vector<list_elem>(kMembers);
  filled_list() {
    list_init(&list);
    for (list_elem &e : elems)
      list_push_back(&list, &e);
  }
};

// The member popped is the one pushed, so the list keeps its 1000 members, never runs empty, and
// is back in its first order after 1000 iterations.
void queue_cycle_list(benchmark::State &state) {
  filled_list f;
  for (auto _ : state) {
    list_push_back(&f.list, list_pop_front(&f.list));
    // Makes the compiler treat memory as read here, so it cannot drop or merge link writes across
    // iterations.
    benchmark::ClobberMemory();
  }
}

void queue_cycle_raw(benchmark::State &state) {
  filled_list f;
  for (auto _ : state) {
    raw_push_back(&f.list, raw_pop_front(&f.list));
    benchmark::ClobberMemory();
  }
}

void queue_cycle_std(benchmark::State &state) {
  std::list<int> l(kMembers);
  for (auto _ : state) {
    // Relinks the first node within one list, where pop_front and push_back would also free and
    // allocate a node.
    l.splice(l.end(), l, l.begin());
    benchmark::ClobberMemory();
  }
}

void insert_remove_list(benchmark::State &state) {
  filled_list f;
  // extra is unlinked again in the iteration that links it, so middle always has the same
  // neighbours and the list never keeps a pointer to this stack variable.
  list_elem *middle = &f.elems[kMembers / 2], extra;
  for (auto _ : state) {
    list_insert(middle, &extra);
    list_remove(&extra);
    benchmark::ClobberMemory();
  }
}

void insert_remove_raw(benchmark::State &state) {
  filled_list f;
  list_elem *middle = &f.elems[kMembers / 2], extra;
  for (auto _ : state) {
    raw_insert(middle, &extra);
    raw_remove(&extra);
    benchmark::ClobberMemory();
  }
}

void insert_remove_std(benchmark::State &state) {
  std::list<int> l(kMembers);
  auto middle = std::next(l.begin(), kMembers / 2);
  for (auto _ : state) {
    // Unlike the two versions above, this also pays for allocating and freeing a node.
    l.erase(l.insert(middle, 1));
    benchmark::ClobberMemory();
  }
}

// Moves ten members to the end of another list and back.
void splice_list(benchmark::State &state) {
  filled_list f;
  list other;
  list_init(&other);
  // The range is half-open: members 100 to 109 move, while 110 stays behind to mark where they
  // return.
  list_elem *first = &f.elems[100], *last = &f.elems[110];
  for (auto _ : state) {
    list_splice(list_end(&other), first, last);
    // other now holds just the moved range, so first up to its end is all of it, and linking it
    // before 110 restores the order.
    list_splice(last, first, list_end(&other));
    benchmark::ClobberMemory();
  }
}

void splice_raw(benchmark::State &state) {
  filled_list f;
  list other;
  list_init(&other);
  list_elem *first = &f.elems[100], *last = &f.elems[110];
  for (auto _ : state) {
    raw_splice(&other.tail, first, last);
    raw_splice(last, first, &other.tail);
    benchmark::ClobberMemory();
  }
}

void splice_std(benchmark::State &state) {
  std::list<int> l(kMembers), other;
  auto first = std::next(l.begin(), 100), last = std::next(first, 10);
  for (auto _ : state) {
    other.splice(other.end(), l, first, last);
    // Moving a range between lists takes std::list linear time, here over ten members each way;
    // first and last stay valid because the nodes themselves move.
    l.splice(last, other, other.begin(), other.end());
    benchmark::ClobberMemory();
  }
}

} // namespace

// The sizes are fixed, so a quick run has nothing to shorten here.
void register_link_benchmarks(bool) {
  benchmark::RegisterBenchmark("links/queue_cycle/list", queue_cycle_list);
  benchmark::RegisterBenchmark("links/queue_cycle/raw", queue_cycle_raw);
  benchmark::RegisterBenchmark("links/queue_cycle/std_list", queue_cycle_std);
  benchmark::RegisterBenchmark("links/insert_remove/list", insert_remove_list);
  benchmark::RegisterBenchmark("links/insert_remove/raw", insert_remove_raw);
  benchmark::RegisterBenchmark("links/insert_remove/std_list", insert_remove_std);
  benchmark::RegisterBenchmark("links/splice/list", splice_list);
  benchmark::RegisterBenchmark("links/splice/raw", splice_raw);
  benchmark::RegisterBenchmark("links/splice/std_list", splice_std);
}
