// Random sequences of changes on two lists, compared after every step with plain arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "list.h"
#include "list_fixture.h"

namespace {

// More than 26, so names run 'a' to 'z' and then 'A' to 'N' (i = 39 gives 'A' + 13). Each name is
// unique, which lets a string of names stand for an exact order of items.
constexpr int kItems = 40;

// Between steps each item is in exactly one place: `spare`, arrays[0] or arrays[1], with lists[l]
// holding the same items as arrays[l]. The lists and arrays point into `items`, and the links
// point at the sentinels, so a Model must stay where it was built.
struct Model {
  list lists[2];
  std::vector<item *> arrays[2];
  std::vector<item *> spare;
  item items[kItems];
  std::mt19937 random;

  explicit Model(unsigned seed) : random(seed) {
    list_init(&lists[0]);
    list_init(&lists[1]);
    for (int i = 0; i < kItems; i++) {
      items[i] = {char(i < 26 ? 'a' + i : 'A' + i - 26), i, {nullptr, nullptr}};
      spare.push_back(&items[i]);
    }
  }

  // Gives 0 to n - 1. n must not be 0, since n - 1 would wrap to the largest size_t; callers test
  // for empty first or pass a size plus one.
  size_t below(size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
  }

  // The element at `index` of list `l`; the size itself gives the tail sentinel.
  list_elem *at(int l, size_t index) {
    return index == arrays[l].size() ? list_end(&lists[l]) : &arrays[l][index]->elem;
  }

  // `spare` must not be empty. The caller has to put the result into an array, or the item is lost
  // to later steps.
  item *take_spare() {
    size_t i = below(spare.size());
    item *taken = spare[i];
    spare.erase(spare.begin() + i);
    return taken;
  }

  // Applies one random change to both the lists and the arrays; returns what it did.
  std::string step() {
    int l = below(2);
    std::vector<item *> &array = arrays[l];
    switch (below(8)) {
    case 0:
      if (spare.empty())
        return "none";
      // The array changes first here, so that array.front() is the new item when the list call
      // needs its element.
      array.insert(array.begin(), take_spare());
      list_push_front(&lists[l], &array.front()->elem);
      return "push_front";
    case 1:
      if (spare.empty())
        return "none";
      array.push_back(take_spare());
      list_push_back(&lists[l], &array.back()->elem);
      return "push_back";
    case 2: {
      if (spare.empty())
        return "none";
      size_t before = below(array.size() + 1);
      item *inserted = take_spare();
      // at() translates an index through the array, so the list call must come before the array
      // insert shifts the positions.
      list_insert(at(l, before), &inserted->elem);
      array.insert(array.begin() + before, inserted);
      return "insert";
    }
    case 3:
      if (array.empty())
        return "none";
      // The array still holds its first item here, as the expected result; it is erased only after
      // the comparison.
      EXPECT_EQ(list_pop_front(&lists[l]), &array.front()->elem);
      spare.push_back(array.front());
      array.erase(array.begin());
      return "pop_front";
    case 4:
      if (array.empty())
        return "none";
      EXPECT_EQ(list_pop_back(&lists[l]), &array.back()->elem);
      spare.push_back(array.back());
      array.pop_back();
      return "pop_back";
    case 5: {
      if (array.empty())
        return "none";
      size_t index = below(array.size());
      // The expected result is the successor, looked up before the erase. For the last item, index
      // + 1 equals the size and at() gives the tail sentinel.
      EXPECT_EQ(list_remove(&array[index]->elem), at(l, index + 1));
      spare.push_back(array[index]);
      array.erase(array.begin() + index);
      return "remove";
    }
    case 6: {
      // A range [first, last) of list l moves before a position outside it, in either list.
      size_t first = below(array.size() + 1);
      // `last` runs from `first` to the size: with 5 items and first = 2, below(4) adds 0 to 3,
      // giving 2 to 5. Empty ranges therefore occur too.
      size_t last = first + below(array.size() - first + 1);
      int to = below(2);
      size_t before = below(arrays[to].size() + 1);
      // A position inside the moving range is skipped. before == last stays allowed, and an empty
      // range rules out nothing.
      if (to == l && before >= first && before < last)
        return "none";
      list_splice(at(to, before), at(l, first), at(l, last));
      std::vector<item *> range(array.begin() + first, array.begin() + last);
      array.erase(array.begin() + first, array.begin() + last);
      // Erasing the range shifts later positions down. In "abcde" with first = 1, last = 3, before
      // = 4, erasing "bc" leaves "ade", `before` becomes 2, and the result is "adbce".
      if (to == l && before >= last)
        before -= range.size();
      arrays[to].insert(arrays[to].begin() + before, range.begin(), range.end());
      return to == l ? "splice within" : "splice across";
    }
    default:
      list_reverse(&lists[l]);
      std::reverse(array.begin(), array.end());
      return "reverse";
    }
  }

  std::string names(int l) const {
    std::string names;
    for (const item *member : arrays[l])
      names += member->name;
    return names;
  }
};

// Every seed starts a new Model, and both lists are compared after each step, so a stray change to
// the other list shows too. ASSERT stops at the first mismatch, because later steps would build on
// lists and arrays that no longer agree; the message gives the seed and step to replay.
TEST(ListModel, RandomChangesMatchAnArrayModel) {
  for (unsigned seed = 1; seed <= 2000; seed++) {
    Model model(seed);
    for (int step = 0; step < 60; step++) {
      std::string change = model.step();
      for (int l = 0; l < 2; l++) {
        ASSERT_EQ(names_of(&model.lists[l]), model.names(l))
            << "seed " << seed << ", step " << step << ": " << change << ", list " << l;
        ASSERT_EQ(list_size(&model.lists[l]), model.arrays[l].size());
      }
    }
  }
}

} // namespace
