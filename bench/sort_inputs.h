// The inputs the sort benchmarks share, whatever list they sort: the keys in each input order,
// and the memory layout of the records.
#pragma once

#include <stddef.h>

#include <random>
#include <vector>

enum class input { random, sorted, reversed, nearly_sorted, few_distinct };
constexpr int kInputs = 5;
extern const char *const kInputNames[kInputs];

// The sizes the sort benchmarks measure: 1e3 to 1e6, or only 1e3 for a quick run.
std::vector<long> sort_sizes(bool quick);

// n keys in the order `kind` names.
std::vector<int> keys_for(input kind, size_t n, std::mt19937 &random);

// The order in which list positions visit memory: in memory order, or scattered.
std::vector<size_t> layout_for(bool scattered, size_t n, std::mt19937 &random);
