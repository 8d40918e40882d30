// Arbitrary lines through the history hook with the real history library and kivsh's parser: the
// results, the recorded lines and every listing are checked against a model of the hook.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <readline/history.h>

#include "kiv_plugin.h"
#include "list.h"
#include "syntax/parse.h"

extern "C" kiv_module_desc kiv_module;

namespace {

list *parse_raw_line(const char *raw_line) {
  return parse_line(raw_line, strlen(raw_line), nullptr);
}

const kiv_host_services kServices = {
    1, sizeof(kiv_host_services), "fuzz", "0", nullptr, nullptr, parse_raw_line,
};

// Runs the hook on one line with standard output captured.
int hook(const std::string &line, std::string *printed) {
  char *buffer = nullptr;
  size_t length = 0;
  FILE *saved = stdout;
  stdout = open_memstream(&buffer, &length);
  char *raw_line = const_cast<char *>(line.c_str());
  int answered = kiv_module.process_raw_commandLine(&raw_line);
  fclose(stdout);
  stdout = saved;
  printed->assign(buffer, length);
  free(buffer);
  return answered;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  FILE *saved = stdout;
  stdout = fopen("/dev/null", "w");
  kiv_module.init(&kServices);
  fclose(stdout);
  stdout = saved;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  clear_history();
  std::vector<std::string> recorded;
  std::string input(reinterpret_cast<const char *>(data), size);
  for (size_t start = 0; start <= input.size();) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos)
      end = input.size();
    std::string line = input.substr(start, end - start).c_str(); // as far as a C string goes
    start = end + 1;

    list *words = parse_raw_line(line.c_str());
    bool counts = words != nullptr && !list_empty(words);
    free(words);
    if (counts && (recorded.empty() || recorded.back() != line))
      recorded.push_back(line);
    bool answers = counts && line.find("history") != std::string::npos;
    std::string expected;
    if (answers)
      for (const std::string &entry : recorded)
        expected += "    " + entry + "\n";

    std::string printed;
    if (hook(line, &printed) != answers || printed != expected)
      abort();
  }
  HIST_ENTRY **entries = history_list();
  size_t count = 0;
  while (entries != nullptr && entries[count] != nullptr)
    count++;
  if (count != recorded.size())
    abort();
  for (size_t i = 0; i < count; i++)
    if (recorded[i] != entries[i]->line)
      abort();
  return 0;
}
