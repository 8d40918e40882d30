// Bytes decoded into operations on two lists, all 26 of the library's, each followed by a check of
// every link against a plain model of the lists.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "list.h"

namespace {

struct item {
  int key;
  list_elem elem;
};

item *item_of(const list_elem *e) {
  return list_entry(e, item, elem);
}

// Aborts unless the library hands back the auxiliary pointer it was given, for which this
// function's own address serves as a recognisable value.
bool key_less(const list_elem *a, const list_elem *b, void *aux) {
  if (aux != &key_less)
    abort();
  return item_of(a)->key < item_of(b)->key;
}
void *const kAux = reinterpret_cast<void *>(&key_less);

void require(bool condition) {
  if (!condition)
    abort();
}

// Input read front to back. Once it runs out, next() returns 0, so an operation that starts on the
// last byte can still make its remaining choices.
struct bytes {
  const uint8_t *data;
  size_t size;
  unsigned next() {
    if (size == 0)
      return 0;
    size--;
    return *data++;
  }
  bool done() const {
    return size == 0;
  }
};

// Two lists and the vectors that mirror them. An item's address stands in one model or in spare
// and must move between them along with the list operation, or an item still linked could be
// inserted again.
struct world {
  list lists[2];
  std::vector<item *> models[2];
  std::vector<item *> spare;
  item items[48];

  world() {
    for (list &l : lists)
      list_init(&l);
    for (item &i : items)
      spare.push_back(&i);
  }

  // Position i of list l: -1 is the head sentinel, the size the tail sentinel.
  list_elem *at(int l, long i) {
    if (i < 0)
      return list_head(&lists[l]);
    if (static_cast<size_t>(i) == models[l].size())
      return list_tail(&lists[l]);
    return &models[l][i]->elem;
  }

  // The caller must have checked that spare is not empty. Eight key values among 48 items make
  // equal keys frequent, which exercises tie order and duplicate removal.
  item *take(bytes &in) {
    item *taken = spare.back();
    spare.pop_back();
    taken->key = in.next() % 8;
    return taken;
  }

  // The walk is bounded by the model rather than the list, so a cycle in the links fails a
  // comparison instead of looping for ever. Comparing addresses also tells apart items with equal
  // keys.
  void check(int l) {
    list_elem *e = list_head(&lists[l]);
    require(e->prev == nullptr);
    for (item *member : models[l]) {
      require(e->next == &member->elem && member->elem.prev == e);
      e = &member->elem;
    }
    require(e->next == list_tail(&lists[l]) && lists[l].tail.prev == e);
    require(lists[l].tail.next == nullptr);
  }

  void step(bytes &in) {
    int l = in.next() % 2, other = 1 - l;
    list *list = &lists[l];
    std::vector<item *> &model = models[l];
    long size = static_cast<long>(model.size());
    // Gives 0 to below - 1, or 0 without using up a byte when there is nothing to choose from.
    auto index = [&](long below) { return below > 0 ? static_cast<long>(in.next() % below) : 0; };
    switch (in.next() % 26) {
    case 0:
      list_init(list);
      spare.insert(spare.end(), model.begin(), model.end());
      model.clear();
      break;
    case 1:
      require(list_begin(list) == at(l, 0));
      break;
    case 2: {
      long i = index(size + 1) - 1;
      require(list_next(at(l, i)) == at(l, i + 1));
      break;
    }
    case 3:
      require(list_end(list) == at(l, size));
      break;
    case 4:
      require(list_rbegin(list) == at(l, size - 1));
      break;
    case 5: {
      long i = index(size + 1);
      require(list_prev(at(l, i)) == at(l, i - 1));
      break;
    }
    case 6:
      require(list_rend(list) == at(l, -1));
      break;
    case 7:
      require(list_head(list) == at(l, -1));
      break;
    case 8:
      require(list_tail(list) == at(l, size));
      break;
    case 9:
      require(list_size(list) == model.size());
      break;
    case 10:
      require(list_empty(list) == model.empty());
      break;
    case 11:
      if (!spare.empty()) {
        long before = index(size + 1);
        item *inserted = take(in);
        list_insert(at(l, before), &inserted->elem);
        model.insert(model.begin() + before, inserted);
      }
      break;
    case 12: {
      long first = index(size + 1);
      // From first to size, so the range may be empty: with size 5 and first 2, index(4) adds 0 to
      // 3.
      long last = first + index(size - first + 1);
      int to = in.next() % 2;
      long before = index(static_cast<long>(models[to].size()) + 1);
      if (to == l && first < last && before >= first && before <= last - 1)
        break; // before inside the range is the caller's error
      list_splice(at(to, before), at(l, first), at(l, last));
      std::vector<item *> range(model.begin() + first, model.begin() + last);
      model.erase(model.begin() + first, model.begin() + last);
      // Erasing the range shifted later positions down: moving positions 1 and 2 of five before
      // position 4 gives 4 - 2 = 2 among the three that remain.
      if (to == l && before >= last)
        before -= last - first;
      models[to].insert(models[to].begin() + before, range.begin(), range.end());
      break;
    }
    case 13:
      if (!spare.empty()) {
        item *pushed = take(in);
        list_push_front(list, &pushed->elem);
        model.insert(model.begin(), pushed);
      }
      break;
    case 14:
      if (!spare.empty()) {
        item *pushed = take(in);
        list_push_back(list, &pushed->elem);
        model.push_back(pushed);
      }
      break;
    case 15:
      if (size > 0) {
        long i = index(size);
        // Compared while the model still holds the item, so that i + 1 names its successor, or the
        // tail after the last.
        require(list_remove(at(l, i)) == at(l, i + 1));
        spare.push_back(model[i]);
        model.erase(model.begin() + i);
      }
      break;
    case 16:
      if (size > 0) {
        require(list_pop_front(list) == &model.front()->elem);
        spare.push_back(model.front());
        model.erase(model.begin());
      }
      break;
    case 17:
      if (size > 0) {
        require(list_pop_back(list) == &model.back()->elem);
        spare.push_back(model.back());
        model.pop_back();
      }
      break;
    case 18:
      if (size > 0)
        require(list_front(list) == &model.front()->elem);
      break;
    case 19:
      if (size > 0)
        require(list_back(list) == &model.back()->elem);
      break;
    case 20:
      list_reverse(list);
      std::reverse(model.begin(), model.end());
      break;
    case 21:
      list_sort(list, key_less, kAux);
      // Stable, because check() compares addresses: equal keys must keep their order in the list
      // too.
      std::stable_sort(model.begin(), model.end(),
                       [](const item *a, const item *b) { return a->key < b->key; });
      break;
    case 22:
      if (!spare.empty()) {
        item *inserted = take(in);
        list_insert_ordered(list, &inserted->elem, key_less, kAux);
        // Equal keys stay ahead of the new item: 3 put into 1 3 3 5 goes to position 3.
        auto at_first_larger = std::find_if(model.begin(), model.end(), [&](const item *member) {
          return inserted->key < member->key;
        });
        model.insert(at_first_larger, inserted);
      }
      break;
    case 23: {
      bool collect = in.next() % 2;
      list_unique(list, collect ? &lists[other] : nullptr, key_less, kAux);
      // Only neighbours count as duplicates, so 2 2 5 2 becomes 2 5 2. Removed items go to the
      // back of the other list in order, or to spare when no list collects them.
      std::vector<item *> kept;
      for (item *member : model) {
        if (!kept.empty() && kept.back()->key == member->key)
          (collect ? models[other] : spare).push_back(member);
        else
          kept.push_back(member);
      }
      model = kept;
      break;
    }
    case 24: {
      // The first of equal maxima counts, and an empty model gives position 0, which at() turns
      // into the tail sentinel.
      auto max = std::max_element(model.begin(), model.end(),
                                  [](const item *a, const item *b) { return a->key < b->key; });
      require(list_max(list, key_less, kAux) == at(l, max - model.begin()));
      break;
    }
    case 25: {
      auto min = std::min_element(model.begin(), model.end(),
                                  [](const item *a, const item *b) { return a->key < b->key; });
      require(list_min(list, key_less, kAux) == at(l, min - model.begin()));
      break;
    }
    }
    // Both are checked, since a splice or a collecting list_unique can change the other list as
    // well.
    check(0);
    check(1);
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  world w;
  bytes in = {data, size};
  // Each step uses up at least one byte, so the loop ends.
  while (!in.done())
    w.step(in);
  return 0;
}
