/*
 * Builds benchmark keys and memory layouts from the index sequence 0 to n - 1. Shuffles and draws
 * advance the caller's generator, so the order of calls affects what a given seed produces.
 */
#include "sort_inputs.h"

#include <algorithm>

// Indexed by the value of input, so the order must match the enum's.
const char *const kInputNames[kInputs] = {"random", "sorted", "reversed", "nearly_sorted",
                                          "few_distinct"};

std::vector<long> sort_sizes(bool quick) {
  if (quick)
    return {1000};
  return {1000, 10000, 100000, 1000000};
}

std::vector<int> keys_for(input kind, size_t n, std::mt19937 &random) {
  std::vector<int> keys(n);
  for (size_t i = 0; i < n; i++)
    keys[i] = static_cast<int>(i);
  switch (kind) {
  case input::random:
    std::shuffle(keys.begin(), keys.end(), random);
    break;
  case input::sorted:
    break;
  case input::reversed:
    std::reverse(keys.begin(), keys.end());
    break;
  case input::nearly_sorted:
    // One swap per hundred keys: 1000 keys get 10, and fewer than 100 get none and stay sorted.
    for (size_t swaps = n / 100; swaps > 0; swaps--)
      std::swap(keys[random() % n], keys[random() % n]);
    break;
  case input::few_distinct:
    for (int &key : keys)
      key = static_cast<int>(random() % 16);
    break;
  }
  return keys;
}

std::vector<size_t> layout_for(bool scattered, size_t n, std::mt19937 &random) {
  std::vector<size_t> slots(n);
  for (size_t i = 0; i < n; i++)
    slots[i] = i;
  if (scattered)
    std::shuffle(slots.begin(), slots.end(), random);
  return slots;
}
