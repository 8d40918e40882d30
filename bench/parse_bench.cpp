// kivsh's parser on the lines people type: each kind of line parsed into its block and freed, and
// the block copied for a second reader.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>
#include <string>

#include "bench.h"
#include "syntax/parse.h"

namespace {

struct typical_line {
  const char *kind;
  const char *text;
};

const typical_line kLines[] = {
    {"simple", "ls -l /tmp"},
    {"pipeline", "ps aux | grep -v grep | sort -k2 | head -3"},
    {"quotes", "echo 'a  b' \"c $d e\" f\\ g 'it'\\''s'"},
    {"redirections", "make all > build.log 2>&1 < /dev/null"},
    {"expansions", "cp \"$HOME/.profile\" ${TMPDIR}/x-$(date +%s) `id -u` $1"},
    {"assignments", "x=$i; y=\"$x$x\"; : $y"},
    {"and_or", "test -f a && cat a || echo missing; sleep 1 &"},
};

void parse_typical_line(benchmark::State &state, const char *text) {
  size_t length = strlen(text);
  for (auto _ : state) {
    list *and_ors = parse_line(text, length, nullptr);
    benchmark::DoNotOptimize(and_ors);
    free(and_ors);
  }
  state.counters["bytes"] = static_cast<double>(length);
}

// A second reader's copy of the tree of a line, as against parsing the line again.
void copy_typical_tree(benchmark::State &state, const char *text) {
  size_t length = strlen(text);
  list *tree = parse_line(text, length, nullptr);
  for (auto _ : state) {
    list *copy = parse_copy(tree);
    benchmark::DoNotOptimize(copy);
    free(copy);
  }
  free(tree);
  state.counters["bytes"] = static_cast<double>(length);
}

} // namespace

void register_parse_benchmarks(bool) {
  for (const typical_line &line : kLines)
    benchmark::RegisterBenchmark((std::string("parse/") + line.kind).c_str(), parse_typical_line,
                                 line.text);
  for (const typical_line &line : kLines)
    benchmark::RegisterBenchmark((std::string("parse/copy_of_") + line.kind).c_str(),
                                 copy_typical_tree, line.text);
}
