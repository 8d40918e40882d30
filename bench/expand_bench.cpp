// kivsh's expansion and variables on the words of typical lines: what a command's words, an
// assignment's value and a variable's set cost once the line is parsed.
#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "bench.h"
#include "expand.h"
#include "syntax/tree.h"
#include "vars.h"

namespace {

struct typical_words {
  const char *kind;
  std::vector<const char *> written;
};

const typical_words kWords[] = {
    {"plain", {"ls", "-l", "/tmp"}},
    {"variable", {":", "$y"}},
    {"quoted", {"echo", "\"$x and $x\"", "'a b'", "c\\ d"}},
    {"split", {"$list"}},
    {"at", {"printf", "<%s>", "\"$@\""}},
    {"tilde", {"cd", "~/src"}},
};

void set_up_shell() {
  var_set("x", "12345");
  var_set("y", "1234512345");
  var_set("list", "alpha beta gamma delta epsilon");
  var_set("HOME", "/home/user");
  parameters.positional = {"one", "two words", "three"};
}

// The records of the words as the parser makes them: none has a command substitution to mark.
void expand_typical_words(benchmark::State &state, const typical_words *words) {
  set_up_shell();
  std::vector<std::string> texts(words->written.begin(), words->written.end());
  std::vector<word> records(texts.size());
  list written;
  list_init(&written);
  for (size_t i = 0; i < texts.size(); i++) {
    records[i].text = &texts[i][0];
    list_push_back(&written, &records[i].elem);
  }
  std::vector<std::string> fields;
  for (auto _ : state) {
    fields.clear();
    expand_words(&written, &fields);
    benchmark::DoNotOptimize(fields.data());
  }
}

// y="$x$x" as the executor runs it: the value expanded, then set.
void assign_expanded_value(benchmark::State &state) {
  set_up_shell();
  const std::string name = "y";
  std::string written = "y=\"$x$x\"";
  word assignment = {};
  assignment.text = &written[0];
  std::string value;
  for (auto _ : state) {
    expand_assignment(&assignment, 1, &value);
    var_set(name, value);
  }
}

// The environment handed to a program after each change of an exported variable.
void environment_after_exported_set(benchmark::State &state) {
  vars_start(environ);
  var_export("EXPORTED", "1");
  const std::string name = "EXPORTED", value = "2";
  for (auto _ : state) {
    var_set(name, value);
    benchmark::DoNotOptimize(var_environment());
  }
}

} // namespace

void register_expand_benchmarks(bool) {
  for (const typical_words &words : kWords)
    benchmark::RegisterBenchmark((std::string("expand/") + words.kind).c_str(),
                                 expand_typical_words, &words);
  benchmark::RegisterBenchmark("expand/assignment", assign_expanded_value);
  benchmark::RegisterBenchmark("vars/environment_after_exported_set",
                               environment_after_exported_set);
}
