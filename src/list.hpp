// A C++17 view of the intrusive lists of list.h: typed records, bidirectional iterators and
// orderings by any callable.
//
// `echolog::list_view<T, &T::member>` views an existing `struct list` whose members are the
// `member` fields (of type `list_elem`) of `T` records; `echolog::list<T, &T::member>` owns its
// sentinels and offers the same operations. Every operation is one call of the C function of the
// same name, so every precondition is checked as in C and a violated one aborts with the same
// report, naming the C function that made the check. Records stay the caller's: nothing here
// allocates, copies or frees them.
#ifndef ECHOLOG_LIST_HPP
#define ECHOLOG_LIST_HPP

#if __cplusplus < 201703L
#error "<echolog/list.hpp> needs C++17 or later"
#endif

#include <cstddef>
#include <iterator>
#include <type_traits>

#include "list.h"

namespace echolog {

template <class T, list_elem T::*Member> class list_view;

namespace detail {

// How far `T`'s `Member` lies from the start of a `T`. The member is named on a union member that
// is never constructed: no object is read, and the difference folds to a constant.
template <class T, list_elem T::*Member> std::ptrdiff_t member_offset() noexcept {
  static_assert(std::is_standard_layout_v<T>, "list records must be standard-layout");
  union unbuilt {
    char none;
    T record;
    unbuilt() noexcept : none() {}
    ~unbuilt() {}
  } slot;
  return reinterpret_cast<char *>(&(slot.record.*Member)) - reinterpret_cast<char *>(&slot.record);
}

// The record whose `Member` is `elem`.
template <class T, list_elem T::*Member> T *record_of(list_elem *elem) noexcept {
  return reinterpret_cast<T *>(reinterpret_cast<char *>(elem) - member_offset<T, Member>());
}

template <class T, list_elem T::*Member> const T *record_of(const list_elem *elem) noexcept {
  return reinterpret_cast<const T *>(reinterpret_cast<const char *>(elem) -
                                     member_offset<T, Member>());
}

// The list_less_func for orderings of type `Less`: `aux` is the `Less` object. A throwing order
// ends the process, as it would otherwise leave a list half merged.
template <class T, list_elem T::*Member, class Less>
bool ask(const list_elem *a, const list_elem *b, void *aux) noexcept {
  static_assert(std::is_invocable_r_v<bool, Less &, const T &, const T &>,
                "an order is called as bool(const T &, const T &)");
  Less &less = *static_cast<Less *>(aux);
  return less(*record_of<T, Member>(a), *record_of<T, Member>(b));
}

// A position on a list: a member, or the tail sentinel as the end. Stepping calls list_next and
// list_prev, so stepping past either end aborts in them.
template <class T, list_elem T::*Member, bool Const> class list_iterator {
public:
  using iterator_category = std::bidirectional_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = std::conditional_t<Const, const T *, T *>;
  using reference = std::conditional_t<Const, const T &, T &>;

  list_iterator() = default;
  explicit list_iterator(list_elem *elem) noexcept : elem_(elem) {}
  template <bool ToConst = Const, std::enable_if_t<ToConst, int> = 0>
  list_iterator(const list_iterator<T, Member, false> &other) noexcept : elem_(other.c_elem()) {}

  reference operator*() const noexcept {
    return *record_of<T, Member>(elem_);
  }
  pointer operator->() const noexcept {
    return record_of<T, Member>(elem_);
  }
  list_iterator &operator++() noexcept {
    elem_ = list_next(elem_);
    return *this;
  }
  list_iterator operator++(int) noexcept {
    list_iterator before = *this;
    ++*this;
    return before;
  }
  list_iterator &operator--() noexcept {
    elem_ = list_prev(elem_);
    return *this;
  }
  list_iterator operator--(int) noexcept {
    list_iterator before = *this;
    --*this;
    return before;
  }
  friend bool operator==(const list_iterator &a, const list_iterator &b) noexcept {
    return a.elem_ == b.elem_;
  }
  friend bool operator!=(const list_iterator &a, const list_iterator &b) noexcept {
    return a.elem_ != b.elem_;
  }

  // The element the iterator stands on, for the C functions.
  list_elem *c_elem() const noexcept {
    return elem_;
  }

private:
  list_elem *elem_ = nullptr;
};

// The operations of list_view and list, on the `struct list` that `Self::c_list()` gives.
template <class T, list_elem T::*Member, class Self> class list_operations {
public:
  using value_type = T;
  using reference = T &;
  using const_reference = const T &;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using iterator = list_iterator<T, Member, false>;
  using const_iterator = list_iterator<T, Member, true>;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  iterator begin() noexcept {
    return iterator(list_begin(links()));
  }
  iterator end() noexcept {
    return iterator(list_end(links()));
  }
  const_iterator begin() const noexcept {
    return const_iterator(list_begin(links()));
  }
  const_iterator end() const noexcept {
    return const_iterator(list_end(links()));
  }
  const_iterator cbegin() const noexcept {
    return begin();
  }
  const_iterator cend() const noexcept {
    return end();
  }
  reverse_iterator rbegin() noexcept {
    return reverse_iterator(end());
  }
  reverse_iterator rend() noexcept {
    return reverse_iterator(begin());
  }
  const_reverse_iterator rbegin() const noexcept {
    return const_reverse_iterator(end());
  }
  const_reverse_iterator rend() const noexcept {
    return const_reverse_iterator(begin());
  }

  bool empty() const noexcept {
    return list_empty(links());
  }
  // Walks the list: linear time.
  size_type size() const noexcept {
    return list_size(links());
  }
  T &front() noexcept {
    return *record(list_front(links()));
  }
  T &back() noexcept {
    return *record(list_back(links()));
  }
  const T &front() const noexcept {
    return *record(list_front(links()));
  }
  const T &back() const noexcept {
    return *record(list_back(links()));
  }

  // `record` must not be on a list through `Member` already.
  void push_front(T &record) noexcept {
    list_push_front(links(), &(record.*Member));
  }
  void push_back(T &record) noexcept {
    list_push_back(links(), &(record.*Member));
  }
  T &pop_front() noexcept {
    return *record(list_pop_front(links()));
  }
  T &pop_back() noexcept {
    return *record(list_pop_back(links()));
  }
  // Inserts `record` just before `pos`; returns its position.
  iterator insert(iterator pos, T &record) noexcept {
    list_insert(pos.c_elem(), &(record.*Member));
    return iterator(&(record.*Member));
  }
  // Unlinks the member at `pos`; returns the position that followed it.
  iterator erase(iterator pos) noexcept {
    return iterator(list_remove(pos.c_elem()));
  }
  // Moves [first, last), of this list or another, to just before `pos`, which must not lie inside
  // the range.
  void splice(iterator pos, iterator first, iterator last) noexcept {
    list_splice(pos.c_elem(), first.c_elem(), last.c_elem());
  }
  // Moves every member of `other` to just before `pos`.
  void splice(iterator pos, list_view<T, Member> other) noexcept {
    list_splice(pos.c_elem(), list_begin(other.c_list()), list_end(other.c_list()));
  }
  void reverse() noexcept {
    list_reverse(links());
  }

  // Ordered operations. `less(a, b)` on two `const T &` says whether `a` orders strictly before
  // `b`; it is asked exactly the questions the C function asks, in the same order.
  template <class Less> void sort(Less less) noexcept {
    list_sort(links(), ask<T, Member, Less>, &less);
  }
  // Inserts `record` into this sorted list after every member equal to it.
  template <class Less> void insert_ordered(T &record, Less less) noexcept {
    list_insert_ordered(links(), &(record.*Member), ask<T, Member, Less>, &less);
  }
  // Keeps the first of each run of adjacent equal members and unlinks the others.
  template <class Less> void unique(Less less) noexcept {
    list_unique(links(), nullptr, ask<T, Member, Less>, &less);
  }
  // The same, appending the unlinked members to `duplicates` in their order.
  template <class Less> void unique(Less less, list_view<T, Member> duplicates) noexcept {
    list_unique(links(), duplicates.c_list(), ask<T, Member, Less>, &less);
  }
  // The first of the smallest (largest) members, or end() when the list is empty.
  template <class Less> iterator min(Less less) noexcept {
    return iterator(list_min(links(), ask<T, Member, Less>, &less));
  }
  template <class Less> iterator max(Less less) noexcept {
    return iterator(list_max(links(), ask<T, Member, Less>, &less));
  }
  template <class Less> const_iterator min(Less less) const noexcept {
    return const_iterator(list_min(links(), ask<T, Member, Less>, &less));
  }
  template <class Less> const_iterator max(Less less) const noexcept {
    return const_iterator(list_max(links(), ask<T, Member, Less>, &less));
  }

private:
  // The C functions take non-const lists; the const operations only read through them.
  ::list *links() const noexcept {
    return const_cast<::list *>(static_cast<const Self *>(this)->c_list());
  }
  static T *record(list_elem *elem) noexcept {
    return record_of<T, Member>(elem);
  }
};

} // namespace detail

// A view of an existing C list of `T` records linked through `Member`. Copies view the same list.
template <class T, list_elem T::*Member>
class list_view : public detail::list_operations<T, Member, list_view<T, Member>> {
public:
  explicit list_view(::list &links) noexcept : list_(&links) {}

  ::list *c_list() noexcept {
    return list_;
  }
  const ::list *c_list() const noexcept {
    return list_;
  }

private:
  ::list *list_;
};

// A list of `T` records linked through `Member`, with its own sentinels. Not copyable; a move
// hands every member to the moved-to list (which forgets its own, as list_init does) and leaves
// the moved-from one empty.
template <class T, list_elem T::*Member>
class list : public detail::list_operations<T, Member, list<T, Member>> {
public:
  list() noexcept {
    list_init(&sentinels_);
  }
  list(const list &) = delete;
  list &operator=(const list &) = delete;
  list(list &&other) noexcept : list() {
    take_members_of(other);
  }
  list &operator=(list &&other) noexcept {
    if (this != &other) {
      list_init(&sentinels_);
      take_members_of(other);
    }
    return *this;
  }

  operator list_view<T, Member>() noexcept {
    return list_view<T, Member>(sentinels_);
  }
  ::list *c_list() noexcept {
    return &sentinels_;
  }
  const ::list *c_list() const noexcept {
    return &sentinels_;
  }

private:
  void take_members_of(list &other) noexcept {
    list_splice(list_end(&sentinels_), list_begin(&other.sentinels_), list_end(&other.sentinels_));
  }

  ::list sentinels_;
};

} // namespace echolog

#endif
