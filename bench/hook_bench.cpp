// The history hook against the calls its contract makes, written out by hand, and the cost of a
// repeated line as the history grows.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <readline/history.h>

#include "bench.h"
#include "kiv_plugin.h"
#include "list.h"

namespace {

// A parse result with one member, as a shell's parser would give for a one-word line.
list *parse_one_word(const char *) {
  struct parsed {
    list words;
    list_elem word;
  };
  parsed *p = static_cast<parsed *>(malloc(sizeof(parsed)));
  list_init(&p->words);
  list_push_back(&p->words, &p->word);
  return &p->words;
}

const kiv_host_services kBenchShell = {
    1, sizeof(kiv_host_services), "bench", "0", nullptr, nullptr, parse_one_word,
};

kiv_module_desc *load_plugin() {
  static kiv_module_desc *module = [] {
    void *handle = dlopen(ECHOLOG_SO, RTLD_NOW);
    if (handle == nullptr) {
      fprintf(stderr, "%s\n", dlerror());
      exit(1);
    }
    auto *m = static_cast<kiv_module_desc *>(dlsym(handle, "kiv_module"));
    FILE *saved = stdout;
    stdout = fopen("/dev/null", "w"); // the start-up line would land in the table
    m->init(&kBenchShell);
    fclose(stdout);
    stdout = saved;
    return m;
  }();
  return module;
}

int hook(char *line) {
  return load_plugin()->process_raw_commandLine(&line);
}

// What the hook's contract asks for one line, written out.
int by_hand(char *line) {
  list *parsed = kBenchShell.parse_raw_line(line);
  if (parsed == nullptr)
    return 0;
  if (list_empty(parsed)) {
    free(parsed);
    return 0;
  }
  HIST_ENTRY **entries = history_list();
  HISTORY_STATE *state = history_get_history_state();
  int count = state->length;
  free(state);
  if (count == 0 || strcmp(entries[count - 1]->line, line) != 0)
    add_history(line);
  int answered = strstr(line, "history") != nullptr;
  free(parsed);
  return answered;
}

constexpr int kBatch = 1000;

// Distinct lines, a batch per iteration; the history is cleared between batches, untimed.
template <int (*Process)(char *)> void distinct_lines(benchmark::State &state) {
  load_plugin();
  std::vector<std::string> lines;
  for (int i = 0; i < kBatch; i++)
    lines.push_back("make -C build target" + std::to_string(i));
  for (auto _ : state) {
    state.PauseTiming();
    clear_history();
    state.ResumeTiming();
    for (std::string &line : lines)
      benchmark::DoNotOptimize(Process(&line[0]));
  }
  clear_history();
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// The latest entry again, with `range(0)` entries in the history.
void repeated_line(benchmark::State &state) {
  load_plugin();
  clear_history();
  for (long i = 1; i < state.range(0); i++)
    add_history(("entry " + std::to_string(i)).c_str());
  char line[] = "git status";
  add_history(line);
  for (auto _ : state)
    benchmark::DoNotOptimize(hook(line));
  clear_history();
}

} // namespace

void register_hook_benchmarks(bool quick) {
  benchmark::RegisterBenchmark("hook/distinct/plugin", distinct_lines<hook>)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("hook/distinct/by_hand", distinct_lines<by_hand>)
      ->Unit(benchmark::kMicrosecond);
  auto *repeated = benchmark::RegisterBenchmark("hook/repeated", repeated_line);
  for (long n = 100; n <= (quick ? 1000 : 1000000); n *= 10)
    repeated->Arg(n);
}
