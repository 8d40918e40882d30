// The benchmark groups; `quick` registers only small sizes, for a short run in CI.
#pragma once

void register_sort_benchmarks(bool quick);
void register_link_benchmarks(bool quick);
void register_hook_benchmarks(bool quick);
void register_script_reader_benchmarks(bool quick);
void register_view_benchmarks(bool quick);
void register_history_file_benchmarks(bool quick);
void register_parse_benchmarks(bool quick);
void register_expand_benchmarks(bool quick);
