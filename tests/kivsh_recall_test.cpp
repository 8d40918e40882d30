// Looking up the history: which commands the filters pass, how a file's text is searched and its
// ends found, and recall as a script runs it, on records the tests write.
#include <gtest/gtest.h>

#include <limits.h>
#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <string>
#include <vector>

#include "input/history_filter.h"
#include "input/history_listing.h"
#include "kivsh_process.h"

namespace {

// Binary mode keeps each byte as given, which the scanned texts need for their NULs and tabs. An
// existing file is replaced, and the stream closes at the end of the statement, so the text is on
// file before kivsh or a reader opens it.
void write_file(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A start of LLONG_MIN makes the command look like an older plain line, which carries no id, host
// or folder. A status of -1 stands for a command whose end is not known.
listed_command command_of(long long start, const std::string &host, const std::string &folder,
                          const std::string &text, int status = -1) {
  listed_command command;
  command.start_ms = start;
  command.id = start == LLONG_MIN ? "" : "s:1";
  command.host = host;
  command.folder = folder;
  command.text = text;
  command.status = status;
  return command;
}

TEST(HistoryFilter, AdmitsWhatEachFilterAsksFor) {
  // Each filter sets one field and leaves the others at their defaults, so a failing case points
  // at one criterion. `any` sets none and must admit everything, older lines included.
  history_filter any, text, folder, root, host, since, failed;
  text.text = "make";
  folder.folder = "/src/kivsh";
  root.folder = "/";
  host.host = "laptop";
  since.since_ms = 1000;
  failed.failed_only = true;
  const listed_command old_line = command_of(LLONG_MIN, "", "", "make all");
  const struct {
    const char *what;
    const history_filter &filter;
    listed_command command;
    bool admitted;
  } cases[] = {
      {"any", any, old_line, true},
      {"text inside", text, command_of(5, "h", "/", "cmake .."), true},
      {"text absent", text, command_of(5, "h", "/", "mak e"), false},
      {"text of an older line", text, old_line, true},
      {"the folder itself", folder, command_of(5, "h", "/src/kivsh", "ls"), true},
      {"below the folder", folder, command_of(5, "h", "/src/kivsh/tests", "ls"), true},
      {"a folder named alike", folder, command_of(5, "h", "/src/kivsh2", "ls"), false},
      {"above the folder", folder, command_of(5, "h", "/src", "ls"), false},
      {"below the root", root, command_of(5, "h", "/etc", "ls"), true},
      {"no folder is below none", folder, old_line, false},
      {"the host", host, command_of(5, "laptop", "/", "ls"), true},
      {"another host", host, command_of(5, "laptop2", "/", "ls"), false},
      {"started then", since, command_of(1000, "h", "/", "ls"), true},
      {"started before", since, command_of(999, "h", "/", "ls"), false},
      {"no start is before any", since, old_line, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(history_filter_admits(c.filter, c.command), c.admitted);
  }
  // Having failed is asked apart from the other filters, by history_filter_admits_end, as the
  // status comes from the end record. An unknown end (-1) does not count as failed: 1 and 130
  // pass, 0 and -1 do not.
  const struct {
    int status;
    bool admitted;
  } ends[] = {{-1, false}, {0, false}, {1, true}, {130, true}};
  for (const auto &end : ends) {
    SCOPED_TRACE(end.status);
    EXPECT_EQ(history_filter_admits_end(failed, command_of(5, "h", "/", "x", end.status)),
              end.admitted);
    EXPECT_TRUE(history_filter_admits_end(any, command_of(5, "h", "/", "x", end.status)));
  }
}

// The text is searched in the bytes as they lie and the lines found decoded: a match that spans
// an escape, a field's end or an end record is none, a text that holds what records escape is
// found in records and in older lines alike, and lines kivsh does not read are passed over.
TEST(HistoryFilter, ScanFindsTheCommandsThatHoldTheText) {
  // A record's fields after `cmd` are id, start, host, folder and text. The explicit length 10
  // counts the eight characters of "echo nul", the NUL and the newline; without it the string
  // would stop at the NUL. The last line has no newline and must still be found.
  const std::string file = "#\\1\tcmd\ts:1\t10\th\t/\techo a\\nb\n"     // "nb" only escaped
                           "#\\1\tend\ts:1\t0\t5\n"                     // "end", "0" in an end
                           "#\\1\tcmd\ts:2\t20\tmake\t/\tls\n"          // "make" is the host
                           "#\\1\tcmd\ts:3\t30\th\t/\tprintf 'a\\tb'\n" // a tab, escaped
                           "printf 'a\tb' old\n"                        // a tab, as older lines
                           "#printf x\\\\n\n"                           // an older line, escaped
                           "#\\2\tcmd\ts:4\t40\th\t/\techo later\n"     // a later version
                           "#\\1\tcmd\ts:5\t50\th\t/\techo a\tb\n" +    // a field too many
                           std::string("echo nul\0\n", 10) +            // a NUL
                           "echo " +
                           std::string(70 * 1024, 'x') + "\n" + // too long
                           "\n"
                           "echo last";
  // The empty text matches every line that can be read, so its six results are the baseline: the
  // end record, the later version, the extra field, the NUL and the overlong line are missing
  // there too. In the other cases an empty list means that the text occurs in a place that does
  // not count.
  const struct {
    std::string text;
    std::vector<std::string> found;
  } cases[] = {
      {"", {"echo a\nb", "ls", "printf 'a\tb'", "printf 'a\tb' old", "printf x\\n", "echo last"}},
      {"nb", {}},
      {"a\nb", {"echo a\nb"}},
      {"end", {}},
      {"0", {}},
      {"make", {}},
      {"a\tb", {"printf 'a\tb'", "printf 'a\tb' old"}},
      {"x\\n", {"printf x\\n"}},
      {"later", {}},
      {"nul", {}},
      {"xxxx", {}},
      {"last", {"echo last"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    history_filter filter;
    filter.text = c.text;
    std::vector<listed_command> found;
    // The results are compared as decoded text: the record holding `a\nb` in escaped form comes
    // back with a real newline.
    history_filter_scan(filter, file, &found);
    std::vector<std::string> texts;
    for (const listed_command &command : found)
      texts.push_back(command.text);
    EXPECT_EQ(texts, c.found);
  }
}

TEST(HistoryFilter, SinceReadsDatesAndTimesBack) {
  // The dates in the table name no zone and their expected values are UTC, so the zone is fixed
  // before anything is parsed. The setting lasts for the rest of this test process; the kivsh runs
  // below get their own TZ or none.
  setenv("TZ", "UTC", 1);
  tzset();
  const long long now = 1766300000000; // 2025-12-21 06:53:20 UTC
  // Midnight of that day is 1766275200000, and `now` lies 24800 s later, at 06:53:20. A time
  // without seconds means the start of its minute, hence 20 s less than `now`. 9999999999d is
  // refused although its 8.64e17 ms would still fit in a long long.
  const struct {
    const char *text;
    bool read;
    long long since;
  } cases[] = {
      {"2025-12-21", true, 1766275200000},
      {"2025-12-21 06:53", true, 1766299980000},
      {"2025-12-21T06:53:20", true, now},
      {"90s", true, now - 90000},
      {"15m", true, now - 900000},
      {"2h", true, now - 7200000},
      {"3d", true, now - 3 * 86400000LL},
      {"1w", true, now - 7 * 86400000LL},
      {"0s", true, now},
      {"2025-02-30", false, 0},
      {"2025-12-21 24:00", false, 0},
      {"2025-12-21 06", false, 0},
      {"2025-1-21", false, 0},
      {"2025-12-21x", false, 0},
      {"3y", false, 0},
      {"h", false, 0},
      {"-2h", false, 0},
      {"2hh", false, 0},
      {"9999999999d", false, 0},
      {"", false, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    long long since = 0;
    EXPECT_EQ(history_since_parse(c.text, now, &since), c.read);
    // When the text is refused only the return value counts; what `since` then holds is left open.
    if (c.read) {
      EXPECT_EQ(since, c.since);
    }
  }
}

// A command's id, start and text as a record line, and its end's.
std::string cmd(const std::string &id, long long start, const std::string &text,
                const std::string &folder = "/w", const std::string &host = "h") {
  // Nothing is escaped here, so a caller must pass newlines and tabs in the text already escaped,
  // as `\\n` and `\\t` in the source. A raw one would split the record or add a field to it.
  return "#\\1\tcmd\t" + id + "\t" + std::to_string(start) + "\t" + host + "\t" + folder + "\t" +
         text + "\n";
}
// The id is what ties an end to its command, and the duration is in milliseconds.
std::string end(const std::string &id, int status, long long duration) {
  return "#\\1\tend\t" + id + "\t" + std::to_string(status) + "\t" + std::to_string(duration) +
         "\n";
}

// Each command gets its end wherever it lies after it: the next line, past other sessions'
// records, past many commands waiting at once, in a later block of the file; none before it, none
// of another file. Copies in a folder's other files add nothing but an end the first lacks.
TEST(HistoryListing, CommandsGetTheirEndsAndCopiesAddNothing) {
  TempDir dir;
  std::string own = "", other = "";
  own += cmd("a:1", 100, "echo next") + end("a:1", 1, 10);
  // This end lies before its command and must not be used. The other file holds an end for a:2 as
  // well, but not the command itself, so that one must not be used either and a:2 stays without an
  // end.
  own += end("a:2", 9, 9) + cmd("a:2", 200, "echo ended before");
  own += cmd("a:3", 300, "echo far");
  for (int n = 0; n < 20; n++)
    own += cmd("b:" + std::to_string(n), 301 + n, "echo waiting " + std::to_string(n));
  // The ends come in the reverse order of their commands, and each has its own number as status
  // and duration. Pairing them by position instead of by id would give wrong numbers, and a:3 has
  // to wait past all twenty.
  for (int n = 19; n >= 0; n--)
    own += end("b:" + std::to_string(n), n, n);
  own += end("a:3", 3, 30);
  own += cmd("a:4", 400, "echo in a later block");
  // The filler brings the file to 3 MiB, and the line of 2 MiB after it puts the end of a:4 about
  // 5 MiB behind its command. The filler commands are `true`, which the filter on "echo" keeps out
  // of the result.
  for (int n = 0; own.size() < (3 << 20); n++)
    own += cmd("c:" + std::to_string(n), 401, "true") + end("c:" + std::to_string(n), 0, 0);
  own += std::string(2 << 20, 'x') + "\n" + end("a:4", 4, 40);
  own += cmd("a:5", 500, "echo unended") + cmd("a:6", 600, "echo ended in the copy");
  other += end("d:1", 1, 1) + cmd("d:1", 150, "echo its end before it");
  // a:5 and a:6 are in both files and must be listed once. Of the copies only the end of a:6 adds
  // anything, since the first file has none for it.
  other += cmd("a:5", 500, "echo unended") + cmd("a:6", 600, "echo ended in the copy") +
           end("a:6", 6, 60) + end("a:2", 2, 20);
  write_file(dir.path() + "/own", own);
  write_file(dir.path() + "/other", other);

  history_filter filter;
  filter.text = "echo";
  std::vector<listed_command> commands;
  ASSERT_TRUE(history_listing_read({dir.path() + "/own", dir.path() + "/other"}, true, filter,
                                   "recall", &commands));
  std::vector<std::string> found;
  for (const listed_command &c : commands)
    found.push_back(c.text + " " + std::to_string(c.status) + " " + std::to_string(c.duration_ms));
  // The list runs by start time across both files: d:1 from the second file started at 150 and so
  // falls between a:1 at 100 and a:2 at 200. The pair -1 -1 marks a command without an end.
  std::vector<std::string> expected = {"echo next 1 10", "echo its end before it -1 -1",
                                       "echo ended before -1 -1", "echo far 3 30"};
  for (int n = 0; n < 20; n++)
    expected.push_back("echo waiting " + std::to_string(n) + " " + std::to_string(n) + " " +
                       std::to_string(n));
  expected.insert(expected.end(), {"echo in a later block 4 40", "echo unended -1 -1",
                                   "echo ended in the copy 6 60"});
  EXPECT_EQ(found, expected);
}

TEST(HistoryListing, FilesThatCannotBeReadAreReportedAndTheOthersRead) {
  TempDir dir;
  write_file(dir.path() + "/file", cmd("a:1", 1, "echo here"));
  history_filter filter;
  std::vector<listed_command> commands;
  // Capturing must begin before the read and end with GetCapturedStderr. The message expected
  // there names the folder alone: a missing file gives no message.
  testing::internal::CaptureStderr();
  bool read = history_listing_read({dir.path() + "/missing", dir.path(), dir.path() + "/file"},
                                   true, filter, "recall", &commands);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kivsh: recall: " + dir.path() + ": Is a directory\n");
  EXPECT_FALSE(read);
  // This stops the test when the list is empty, before the element is accessed.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].text, "echo here");
}

// recall as a script runs it, on a folder of two machines' files, a sync tool's conflict copy and
// an older one-line file.
class Recall : public testing::Test {
protected:
  // The kivsh folder has to exist before the files are written, as write_file reports no failure.
  // Of the commands a:1 failed, a:2 and b:1 succeeded and a:3 has no end. The conflict copy has
  // the same content as its original, so listing a command twice would show up in the tests.
  void SetUp() override {
    std::string folder = state_.path() + "/kivsh/";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string a = cmd("a:1", 1766300000000, "make", "/src/kivsh", "laptop") +
                    end("a:1", 2, 1500) +
                    cmd("a:2", 1766300060000, "printf 'x\\ty'\\nls", "/src/kivsh/tests", "laptop") +
                    end("a:2", 0, 12) + cmd("a:3", 1766300200000, "vi notes", "/src", "laptop");
    write_file(folder + "history-aaaa", a);
    write_file(folder + "history-aaaa.sync-conflict-1", a);
    write_file(folder + "history-bbbb",
               cmd("b:1", 1766300030000, "make test", "/", "server") + end("b:1", 0, 754000));
    write_file(folder + "history", "echo old\n");
  }

  // The bare KIVSH_HISTFILE removes the sandbox's setting, so that recall reads the folder below
  // XDG_STATE_HOME. TZ fixes the dates shown. The leading `::` on Run is needed because
  // testing::Test has a member of that name.
  Outcome recall(const std::string &script, const char *cwd = nullptr) {
    ::Run run;
    run.args = {"-c", script};
    run.cwd = cwd;
    run.env = {"KIVSH_HISTFILE", "XDG_STATE_HOME=" + state_.path(), "TZ=UTC"};
    return run_kivsh(run);
  }

  // Each run has a sandbox that goes with it, so the history is kept here, where it lasts for the
  // whole test.
  TempDir state_;
};

TEST_F(Recall, ListsNewestFirstWithBlanksWhereTheHistoryDoesNotSay) {
  Outcome listed = recall("recall");
  // A command's later lines start in the column of its first. vi notes has no end, so its duration
  // and status are blank, and the older line has only its text. 754000 ms is shown as 12m34s and
  // 1500 ms as 1.5s.
  EXPECT_EQ(listed.out, "2025-12-21 06:56:40               /src  vi notes\n"
                        "2025-12-21 06:54:20    12ms    0  /src/kivsh/tests  printf 'x\ty'\n"
                        "                                                    ls\n"
                        "2025-12-21 06:53:50  12m34s    0  /  make test\n"
                        "2025-12-21 06:53:20    1.5s    2  /src/kivsh  make\n"
                        "                                  echo old\n");
  EXPECT_EQ(listed.err, "");
  EXPECT_EQ(listed.status, 0);
}

// An empty result gives status 1 without any message. `-n 2` with `-r` takes the two newest and
// then shows the older first. Both make commands started before 06:54, so that `-s` finds none,
// while 06:53:50 still admits the one started at that very second. Several words are searched as
// one text joined by a blank, so `make test` does not find plain `make`.
TEST_F(Recall, FiltersAndForms) {
  const struct {
    const char *script;
    std::string out;
    int status;
  } cases[] = {
      {"recall -t make",
       "1766300030000\t754000\t0\tb:1\tserver\t/\tmake test\n"
       "1766300000000\t1500\t2\ta:1\tlaptop\t/src/kivsh\tmake\n",
       0},
      {"recall -r -t -n 2",
       "1766300060000\t12\t0\ta:2\tlaptop\t/src/kivsh/tests\tprintf 'x\\ty'\\nls\n"
       "1766300200000\t\t\ta:3\tlaptop\t/src\tvi notes\n",
       0},
      {"recall -j -f",
       "{\"start\":1766300000000,\"duration\":1500,\"status\":2,\"id\":\"a:1\","
       "\"host\":\"laptop\",\"folder\":\"/src/kivsh\",\"command\":\"make\"}\n",
       0},
      {"recall -j old",
       "{\"start\":null,\"duration\":null,\"status\":null,\"id\":null,"
       "\"host\":null,\"folder\":null,\"command\":\"echo old\"}\n",
       0},
      {"recall -j ls",
       "{\"start\":1766300060000,\"duration\":12,\"status\":0,\"id\":\"a:2\","
       "\"host\":\"laptop\",\"folder\":\"/src/kivsh/tests\","
       "\"command\":\"printf 'x\\ty'\\nls\"}\n",
       0},
      {"recall -t -d /src/kivsh/ -H laptop",
       "1766300060000\t12\t0\ta:2\tlaptop\t/src/kivsh/tests\tprintf 'x\\ty'\\nls\n"
       "1766300000000\t1500\t2\ta:1\tlaptop\t/src/kivsh\tmake\n",
       0},
      {"recall -t -s '2025-12-21 06:54' -- make", "", 1},
      {"recall -ts2025-12-21T06:53:50 make",
       "1766300030000\t754000\t0\tb:1\tserver\t/\tmake test\n", 0},
      {"recall -t make test", "1766300030000\t754000\t0\tb:1\tserver\t/\tmake test\n", 0},
      {"recall -n 0", "", 1},
      {"recall -t -s 1h", "", 1},
      {"recall -h", "", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.script);
    Outcome listed = recall(c.script);
    EXPECT_EQ(listed.out, c.out);
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.status, c.status);
  }
}

TEST_F(Recall, HereIsTheFolderItRunsIn) {
  TempDir here;
  std::string folder = state_.path() + "/kivsh/";
  // The second folder is the first one's path with a 2 appended: it begins alike but is not below
  // it, so c:2 must stay out.
  write_file(folder + "history-cccc", cmd("c:1", 1766300300000, "ls", here.path(), "laptop") +
                                          cmd("c:2", 1766300300001, "ls", here.path() + "2"));
  Outcome listed = recall("recall -t -h", here.path().c_str());
  EXPECT_EQ(listed.out, "1766300300000\t\t\tc:1\tlaptop\t" + here.path() + "\tls\n");
  EXPECT_EQ(listed.status, 0);
}

// A record's control characters reach the terminal as ^X, whoever wrote the record.
TEST_F(Recall, ShowsControlCharactersForPeopleOnly) {
  // The folder holds control characters as well as the command, since both are shown. ESC (0x1b)
  // becomes `^[`, BEL (0x07) `^G` and DEL (0x7f) `^?`.
  write_file(state_.path() + "/kivsh/history-cccc",
             cmd("c:1", 1766300300000, "echo \x1b[2Jgone\x07\x7f", "/tmp/\x1b]0;t\x07", "x"));
  EXPECT_EQ(recall("recall gone").out, "2025-12-21 06:58:20               /tmp/^[]0;t^G  echo "
                                       "^[[2Jgone^G^?\n");
  // With -t the bytes come out as they are in the record, for programs that read them.
  EXPECT_EQ(recall("recall -t gone").out,
            "1766300300000\t\t\tc:1\tx\t/tmp/\x1b]0;t\x07\techo \x1b[2Jgone\x07\x7f\n");
}

TEST_F(Recall, BadOptionsAreUsageErrors) {
  const std::string usage =
      "kivsh: 1: recall: usage: recall [-fhjrt] [-d DIR] [-H HOST] [-n COUNT] [-s SINCE] "
      "[TEXT...]\n";
  const struct {
    const char *script;
    std::string err;
  } cases[] = {
      {"recall -x", "kivsh: 1: recall: -x: unknown option\n" + usage},
      {"recall -fq make", "kivsh: 1: recall: -q: unknown option\n" + usage},
      {"recall -n", "kivsh: 1: recall: -n: needs a value\n" + usage},
      {"recall -n ten", "kivsh: 1: recall: -n: ten: not a count\n" + usage},
      {"recall -s yesterday",
       "kivsh: 1: recall: -s: yesterday: not a time (YYYY-MM-DD[ HH:MM[:SS]], or back from now: "
       "90s 15m 2h 3d 1w)\n" +
           usage},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.script);
    // The added echo shows both that the script goes on after the usage error and that the error's
    // status was 2.
    Outcome listed = recall(std::string(c.script) + "; echo $?");
    EXPECT_EQ(listed.out, "2\n");
    EXPECT_EQ(listed.err, c.err);
  }
  // The help's first line is the usage line without the `kivsh: 1: recall: ` in front, on standard
  // output. If the output had no newline, npos + 1 would wrap to 0 and the comparison would fail
  // against an empty string.
  Outcome help = recall("recall --help");
  EXPECT_EQ(help.out.substr(0, help.out.find('\n') + 1),
            usage.substr(std::string("kivsh: 1: recall: ").size()));
  EXPECT_EQ(help.status, 0);
}

TEST(RecallOneFile, ReadsTheFileKivshHistfileNamesInItsOrder) {
  TempDir dir;
  std::string path = dir.path() + "/shared";
  // The starts run against the order of the lines, 20 before 10, so the expected output shows that
  // the file's order counts here and not the time.
  write_file(path, cmd("b:1", 20, "echo second") + "echo plain\n" + cmd("a:1", 10, "echo first"));
  // An empty name and a file that does not exist both give an empty history: no output, no message
  // and status 1. The empty one is spelled std::string because all elements of the braced list
  // must have one type.
  for (const std::string &histfile : {path, std::string(""), dir.path() + "/none"}) {
    SCOPED_TRACE(histfile);
    ::Run run;
    run.args = {"-c", "recall -t -r"};
    run.env = {"KIVSH_HISTFILE=" + histfile};
    Outcome listed = run_kivsh(run);
    // The plain line has six empty fields before its text, so that every line of -t output has the
    // same seven fields.
    EXPECT_EQ(listed.out, histfile != path ? ""
                                           : "20\t\t\tb:1\th\t/w\techo second\n"
                                             "\t\t\t\t\t\techo plain\n"
                                             "10\t\t\ta:1\th\t/w\techo first\n");
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.status, histfile != path ? 1 : 0);
  }
}

} // namespace
