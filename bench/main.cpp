// Runs every benchmark group. `--quick` keeps the sizes small, so that CI can run it in seconds;
// other arguments go to Google Benchmark.
#include <benchmark/benchmark.h>

#include <string.h>

#include "bench.h"

int main(int argc, char **argv) {
  bool quick = false;
  int kept = 1;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--quick") == 0)
      quick = true;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  register_sort_benchmarks(quick);
  register_link_benchmarks(quick);
  register_scaling_benchmarks(quick);
#ifdef ECHOLOG_BENCH_BOOST
  register_boost_benchmarks(quick);
#endif
  register_hook_benchmarks(quick);
  register_script_reader_benchmarks(quick);
  register_view_benchmarks(quick);
  register_history_file_benchmarks(quick);
  register_parse_benchmarks(quick);
  register_expand_benchmarks(quick);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
