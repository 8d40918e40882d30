// Uses every operation of list.hpp, so that compiling this file under each compiler and standard
// checks the whole header for warnings.
#include "list.hpp"

#include <iterator>
#include <utility>
#if __cplusplus >= 202002L
#include <ranges>
#endif

namespace {

struct record {
  int key;
  list_elem elem;
};

using view = echolog::list_view<record, &record::elem>;
using owned = echolog::list<record, &record::elem>;

#if __cplusplus >= 202002L
// These need C++20 concepts, so older standards skip them and still compile the rest. The last one
// asserts on a const list, so begin() and end() have to work on it as well.
static_assert(std::bidirectional_iterator<view::iterator>);
static_assert(std::bidirectional_iterator<view::const_iterator>);
static_assert(std::ranges::bidirectional_range<view>);
static_assert(std::ranges::bidirectional_range<const owned>);
#endif

bool key_less(const record &a, const record &b) {
  return a.key < b.key;
}

// Member functions of a class template are compiled only once they are used, so an operation not
// called here goes unchecked. `same` is const to reach the const overloads, even when both
// arguments are one object.
template <class List> int use(List &list, const List &same, record &r, view other) {
  int threshold = 1;
  // The capture keeps this lambda from converting to a function pointer, so it tests comparators
  // that carry state; key_less covers plain functions, passed by name and by address.
  auto less = [&threshold](const record &a, const record &b) { return a.key < b.key + threshold; };
  list.push_front(r);
  list.push_back(list.pop_front());
  list.insert(list.erase(list.insert(list.begin(), list.pop_back())), r);
  list.splice(list.end(), other.begin(), other.end());
  list.splice(list.begin(), other);
  list.reverse();
  list.sort(less);
  list.sort(key_less);
  list.insert_ordered(list.pop_front(), less);
  list.unique(less);
  list.unique(&key_less, other);
  int sum = list.min(less)->key + list.max(less)->key + same.min(less)->key + same.max(less)->key;
  for (const record &each : same)
    sum += each.key;
  for (auto it = list.rbegin(); it != list.rend(); it++)
    sum += it->key;
  for (auto it = same.rbegin(); it != same.rend(); it++)
    sum += it->key;
  // cend() has no record to read, so the body reads the one before `it`, and the loop stops once
  // `it` reaches cbegin().
  for (auto it = same.cend(); it != same.cbegin(); it--)
    sum += std::prev(it)->key;
  return sum + int(list.size() + same.empty()) + list.front().key + same.back().key +
         (list.c_list() == same.c_list());
}

} // namespace

int use_both(::list &links) {
  record r{1, {nullptr, nullptr}};
  view list(links);
  owned other;
  int sum = use(list, list, r, other);
  owned moved(std::move(other));
  other = std::move(moved);
  return sum + use(other, other, r, list);
}
