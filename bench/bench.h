// The benchmark groups; `quick` registers only small sizes, for a short run in CI.
#pragma once

#include <benchmark/benchmark.h>

void register_sort_benchmarks(bool quick);
void register_link_benchmarks(bool quick);
void register_hook_benchmarks(bool quick);
void register_script_reader_benchmarks(bool quick);
void register_view_benchmarks(bool quick);
void register_history_file_benchmarks(bool quick);
void register_parse_benchmarks(bool quick);
void register_expand_benchmarks(bool quick);
void register_scaling_benchmarks(bool quick);
// Only where Boost.Intrusive was found: boost::intrusive::list in the sort and scaling groups.
void register_boost_benchmarks(bool quick);

// Registers scaling/NAME at the sort's sizes.
void register_scaling_benchmark(const char *name, void (*run)(benchmark::State &), bool quick);
