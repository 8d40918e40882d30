// Loads Echolog.so the way a shell does, into this process, which links GNU readline, and checks
// what it prints and what it leaves in the process's history list.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <readline/history.h>
#include <string>
#include <vector>

#include "kiv_plugin.h"
#include "list.h"

namespace {

// A parse result: the list and its one member in a single malloc block.
struct parsed_line {
  // First member, so its address is that of the whole block, and free() on the returned list
  // pointer releases the linked member as well.
  list words;
  list_elem word;
};

// The test shell's parser: a line of blanks, or one starting with '#', parses into an empty list;
// a line with an odd number of '"' does not parse; anything else parses into one member.
list *parse_for_test(const char *raw_line) {
  size_t quotes = 0;
  for (const char *c = raw_line; *c; c++)
    quotes += *c == '"';
  // Tested before the allocation, so a failed parse leaves nothing to release.
  if (quotes % 2)
    return nullptr;
  parsed_line *parsed = static_cast<parsed_line *>(malloc(sizeof(parsed_line)));
  list_init(&parsed->words);
  // strspn gives the index of the first character that is not a blank. For "   " that is 3, the
  // terminator, and the list stays as list_init left it. A '#' counts only in the first column.
  if (raw_line[strspn(raw_line, " \t")] != '\0' && raw_line[0] != '#') {
    parsed->word.prev = &parsed->words.head;
    parsed->word.next = &parsed->words.tail;
    parsed->words.head.next = &parsed->word;
    parsed->words.tail.prev = &parsed->word;
  }
  return &parsed->words;
}

const kiv_host_services kTestShell = {
    1, sizeof(kiv_host_services), "plugin_test", "0", nullptr, nullptr, parse_for_test,
};

std::vector<std::string> history_lines() {
  std::vector<std::string> lines;
  HIST_ENTRY **entries = history_list();
  // history_list returns null when there are no entries, and otherwise an array ending in a null
  // pointer. The text is copied, so the result outlives clear_history.
  for (int i = 0; entries && entries[i]; i++)
    lines.push_back(entries[i]->line);
  return lines;
}

class Plugin : public testing::TestWithParam<int> {
protected:
  void SetUp() override {
    // The history belongs to the readline library in this process, so entries would otherwise
    // carry over from the test before.
    clear_history();
    handle_ = dlopen(ECHOLOG_SO, GetParam());
    ASSERT_NE(handle_, nullptr) << dlerror();
    module_ = static_cast<kiv_module_desc *>(dlsym(handle_, "kiv_module"));
    ASSERT_NE(module_, nullptr) << dlerror();
  }

  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there may be no handle.
    if (handle_) {
      ASSERT_EQ(dlclose(handle_), 0);
    }
    // RTLD_NOLOAD gives a handle only if the object is still in the process. Null shows that it is
    // gone, so the next test gets fresh static data, which HookBeforeInitRecordsNothing needs.
    ASSERT_EQ(dlopen(ECHOLOG_SO, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
  }

  // Initialises the plugin and returns what it printed.
  std::string init() {
    testing::internal::CaptureStdout();
    EXPECT_EQ(module_->init(&kTestShell), 1);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  int hook(const char *line) {
    // The line is passed without a copy, so the hook must not write through the pointer: string
    // literals are read-only.
    char *raw_line = const_cast<char *>(line);
    return module_->process_raw_commandLine(&raw_line);
  }

  void *handle_ = nullptr;
  kiv_module_desc *module_ = nullptr;
};

TEST_P(Plugin, DescriptorHoldsTheEntriesAndZeroesElsewhere) {
  // Read as pointer-sized words and not by field name, so a change in the descriptor's layout
  // shows up here.
  const uintptr_t *words = reinterpret_cast<const uintptr_t *>(module_);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], 1u);
  EXPECT_NE(words[3], 0u);
  EXPECT_NE(words[4], 0u);
  for (int word = 5; word < 10; word++)
    EXPECT_EQ(words[word], 0u) << "word " << word;
}

TEST_P(Plugin, EntriesAreReachedOnlyThroughTheDescriptor) {
  EXPECT_EQ(dlsym(handle_, "init_plugin"), nullptr);
  EXPECT_EQ(dlsym(handle_, "process_raw_commandLine"), nullptr);
  EXPECT_EQ(dlsym(handle_, "processHistoryCommand"), nullptr);
  EXPECT_EQ(dlsym(handle_, "kivshell"), nullptr);
}

TEST_P(Plugin, InitPrintsOneLine) {
  EXPECT_EQ(init(), "Plugin 'Echolog' initialized...\n");
}

TEST_P(Plugin, HookBeforeInitRecordsNothing) {
  // After init the same line is recorded and answered with 1, so 0 and an empty history show that
  // init switches the hook on.
  EXPECT_EQ(hook("history"), 0);
  EXPECT_TRUE(history_lines().empty());
}

TEST_P(Plugin, NullLineOrLinePointerIsIgnored) {
  init();
  EXPECT_EQ(module_->process_raw_commandLine(nullptr), 0);
  char *no_line = nullptr;
  EXPECT_EQ(module_->process_raw_commandLine(&no_line), 0);
  EXPECT_TRUE(history_lines().empty());
}

struct Session {
  const char *name;
  std::vector<const char *> lines;
  std::vector<int> results;
  const char *output;
  std::vector<std::string> history;
};

// A line is recorded before the listing is printed, so the listing includes it. In the repeated
// case the second "history" is not recorded but still answered, which prints the one entry twice.
// "# history" and the line with an open quote return 0 although they contain the word.
const Session kSessions[] = {
    {"RepeatOfLatestEntryIsNotRecorded", {"ls", "ls"}, {0, 0}, "", {"ls"}},
    {"OnlyTheLatestEntryCounts", {"ls", "pwd", "ls"}, {0, 0, 0}, "", {"ls", "pwd", "ls"}},
    {"ComparisonIsExact", {"ls", "ls "}, {0, 0}, "", {"ls", "ls "}},
    {"LineThatIsAPrefixOfTheLatestIsRecorded",
     {"echo a ", "echo a"},
     {0, 0},
     "",
     {"echo a ", "echo a"}},
    {"EmptyParseIsNotRecorded", {"   ", "# history"}, {0, 0}, "", {}},
    {"FailedParseIsNotRecorded", {"echo \"history"}, {0}, "", {}},
    {"HistoryListsEveryEntryIncludingItself",
     {"ls", "pwd", "history"},
     {0, 0, 1},
     "    ls\n    pwd\n    history\n",
     {"ls", "pwd", "history"}},
    {"RepeatedHistoryIsListedOnce",
     {"history", "history"},
     {1, 1},
     "    history\n    history\n",
     {"history"}},
    {"HistoryAnywhereInTheLineAnswers",
     {"echo history"},
     {1},
     "    echo history\n",
     {"echo history"}},
    {"HistoryIsCaseSensitive", {"History", "HISTORY"}, {0, 0}, "", {"History", "HISTORY"}},
    {"EntriesArePrintedNotInterpreted",
     {"printf %s%n", "history"},
     {0, 1},
     "    printf %s%n\n    history\n",
     {"printf %s%n", "history"}},
};

TEST_P(Plugin, Sessions) {
  for (const Session &session : kSessions) {
    SCOPED_TRACE(session.name);
    clear_history();
    // init() has to finish its own capture before the next starts, as only one can be active.
    init();
    std::vector<int> results;
    testing::internal::CaptureStdout();
    for (const char *line : session.lines)
      results.push_back(hook(line));
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), session.output);
    EXPECT_EQ(results, session.results);
    EXPECT_EQ(history_lines(), session.history);
  }
}

TEST_P(Plugin, MebibyteLineIsRecordedAndListedWhole) {
  init();
  // 1048576 characters with the word at the very end, so a search or copy that stopped early would
  // miss it.
  std::string line(1 << 20, 'x');
  line += " history";
  testing::internal::CaptureStdout();
  EXPECT_EQ(hook(line.c_str()), 1);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "    " + line + "\n");
  EXPECT_EQ(history_lines(), std::vector<std::string>{line});
}

// RTLD_NOW resolves all symbols in dlopen, so a missing one fails in SetUp; RTLD_LAZY leaves
// functions until their first call.
INSTANTIATE_TEST_SUITE_P(Binding, Plugin, testing::Values(RTLD_NOW, RTLD_LAZY),
                         [](const testing::TestParamInfo<int> &info) {
                           return info.param == RTLD_NOW ? "Now" : "Lazy";
                         });

} // namespace
