// kivsh run on scripts: the exact standard output, standard error and exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kivsh_process.h"

namespace {

// `count` lines "echo line N", and what they print.
std::string numbered_echoes(int count) {
  std::string lines;
  for (int n = 1; n <= count; n++)
    lines += "echo line " + std::to_string(n) + "\n";
  return lines;
}
std::string numbered_lines(int count) {
  std::string lines;
  for (int n = 1; n <= count; n++)
    lines += "line " + std::to_string(n) + "\n";
  return lines;
}

// kivsh's path as a word of a line the plugin does not answer, though the build folder's path
// may hold `history`: quotes split each occurrence, as they would for a user.
std::string kivsh_word() {
  std::string word = KIVSH;
  for (size_t at = 0; (at = word.find("history", at)) != std::string::npos; at += 9)
    word.replace(at, 7, "his''tory");
  return word;
}

const std::string kReadOneLine = "sh -c 'read x; echo got:$x'\n";

struct Transcript {
  const char *name;
  std::string input;
  std::string out, err;
  int status;
};

const Transcript kTranscripts[] = {
    {"CommandsRunInOrder", "echo one\necho two\n", kBanner + "one\ntwo\n", "", 0},
    {"RepeatsBlanksAndCommentsStayOutOfTheHistory",
     "echo a\necho a\n\n   \n# note\necho b # tail\nhistory\n",
     kBanner + "a\na\nb\n    echo a\n    echo b # tail\n    history\n", "", 0},
    {"QuotesAndEscapes", "echo 'a  b' \"c \\\"d\\\"\" e\\ f\n", kBanner + "a  b c \"d\" e f\n", "",
     0},
    {"FailedParseEndsTheScriptWithStatusTwo", "echo ok\necho 'open\necho never\n", kBanner + "ok\n",
     "kivsh: 2: syntax error: unterminated quote\n", 2},
    {"BackslashJoinsTheNextLine", "echo a\\\nb | tr a-z A-Z\necho c \\\n", kBanner + "AB\nc\n", "",
     0},
    {"MissingCommand", "no-such-command-here x\n", kBanner,
     "kivsh: 1: no-such-command-here: command not found\n", 127},
    {"CommandThatCannotRun", "/etc/passwd\n", kBanner, "kivsh: 1: /etc/passwd: Permission denied\n",
     126},
    {"FolderAsACommand", "/tmp\n", kBanner, "kivsh: 1: /tmp: Is a directory\n", 126},
    {"HistoryAnywhereIsAnsweredByThePlugin", "echo history\nfalse\nhistory\n",
     kBanner + "    echo history\n    echo history\n    false\n    history\n", "", 0},
    {"StatusOfTheLastCommandIsTheShells", "true\nfalse\n", kBanner, "", 1},
    {"ExitEndsWithItsStatus", "exit 3\necho never\n", kBanner, "", 3},
    {"ExitWithoutArgumentKeepsTheLastStatus", "false\nexit\n", kBanner, "", 1},
    {"ExitNeedsANumber", "exit x\n", kBanner, "kivsh: 1: exit: x: numeric argument required\n", 2},
    {"CdChangesTheFolder", "cd /\npwd\ncd /no/such/dir\n", kBanner + "/\n",
     "kivsh: 3: cd: /no/such/dir: No such file or directory\n", 1},
    {"CdWithoutAFolderGoesHome",
     "cd /\ncd\nsh -c 'test \"$(pwd -P)\" = \"$(cd \"$HOME\" && pwd -P)\" && echo at home'\n",
     kBanner + "at home\n", "", 0},
    {"InvalidUtf8PassesThroughUnchanged", "echo \xff\xfe \xc3\n\xe9history\n",
     kBanner + "\xff\xfe \xc3\n    echo \xff\xfe \xc3\n    \xe9history\n", "", 0},
    {"PrintfSpecifiersArePrintedAsTyped", "echo %s%n%x\nhistory\n",
     kBanner + "%s%n%x\n    echo %s%n%x\n    history\n", "", 0},
    {"LastLineWithoutNewline", "echo a\necho b", kBanner + "a\nb\n", "", 0},
    {"NulByteIsASyntaxError",
     std::string("echo a\0b\necho never\n", sizeof "echo a\0b\necho never\n" - 1), kBanner,
     "kivsh: 1: syntax error: NUL byte in line\n", 2},
    {"MebibyteLineIsReadWhole", "echo short #" + std::string(1 << 20, 'x') + "\necho after\n",
     kBanner + "short\nafter\n", "", 0},
    {"MebibyteArgumentIsRefusedClearly", "/bin/echo " + std::string(1 << 20, 'x') + "\n", kBanner,
     "kivsh: 1: /bin/echo: Argument list too long\n", 126},
    {"CommandReadsTheLineAfterItsOwn", kReadOneLine + "hello\necho done\n",
     kBanner + "got:hello\ndone\n", "", 0},
    {"EveryLineAroundACommandThatReadsRunsOnce", kReadOneLine + "hello\n" + numbered_echoes(1000),
     kBanner + "got:hello\n" + numbered_lines(1000), "", 0},
    {"CommandReadingToTheEndGetsTheRest",
     "echo first\ncat\necho a #" + std::string(100000, 'x') + "\necho b",
     kBanner + "first\necho a #" + std::string(100000, 'x') + "\necho b", "", 0},
    // What programs are given and what kivsh holds itself, kivsh's own close-on-exec descriptors
    // among them (through a pipe or a socket, from 3 up), before and after builtins had theirs.
    {"BuiltinRedirectionsLeaveTheDescriptorsAsTheyWere",
     "a=$(ls /proc/$$/fd; ls /proc/self/fd)\n"
     "echo x 3>/dev/null 4</dev/null 5>/dev/null; : 6>&1 7>&- 8</dev/null 3>&-\n"
     "b=$(ls /proc/$$/fd; ls /proc/self/fd)\n"
     "test \"$a\" = \"$b\" && echo same || echo \"$a\" \"$b\"\n",
     kBanner + "x\nsame\n", "", 0},
    {"ExitLeavesTheRestToTheNextReader", kivsh_word() + "\necho inner\nexit 4\necho outer\n",
     kBanner + "inner\nouter\n", "", 0},
};

// Scripts with the plugin named (a script loads none by default). From a socket kivsh reads a byte
// at a time, so the commands that read share it as they do a pipe.
TEST(KivshTranscript, Scripts) {
  const struct {
    Feed feed;
    const char *name;
  } feeds[] = {{Feed::file, " from a file"},
               {Feed::pipe, " through a pipe"},
               {Feed::socket, " through a socket"}};
  for (const auto &[feed, feed_name] : feeds) {
    for (const Transcript &t : kTranscripts) {
      SCOPED_TRACE(t.name + std::string(feed_name));
      Outcome outcome = run_kivsh({{"--plugin", ECHOLOG_SO}, t.input, feed});
      EXPECT_EQ(outcome.out, t.out);
      EXPECT_EQ(outcome.err, t.err);
      EXPECT_EQ(outcome.status, t.status);
    }
  }
}

// Only sessions at a terminal keep a history file: a script neither loads it, nor adds to it, nor
// creates one where none is.
// The list a plugin records into keeps the newest KIVSH_HISTSIZE entries, in a script too, so that
// a long script's memory does not grow with its lines.
TEST(KivshTranscript, HistoryListHoldsTheNewestHistsizeEntries) {
  ::Run run = {{"--plugin", ECHOLOG_SO}, "echo a\necho b\necho c\nhistory\n"};
  run.env = {"KIVSH_HISTSIZE=2"};
  Outcome outcome = run_kivsh(run);
  EXPECT_EQ(outcome.out, kBanner + "a\nb\nc\n    echo c\n    history\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

TEST(KivshTranscript, ScriptsLeaveTheHistoryFileAlone) {
  TempDir dir;
  std::string file = dir.path() + "/history";
  FILE *history = fopen(file.c_str(), "w");
  ASSERT_NE(history, nullptr);
  fputs("echo old\n", history);
  fclose(history);
  const struct {
    const char *name;
    EnvChanges env;
  } cases[] = {
      {"a history file", {"KIVSH_HISTFILE=" + file}},
      {"the default place, in HOME", {"KIVSH_HISTFILE", "XDG_STATE_HOME"}},
  };
  for (const auto &c : cases) {
    for (Feed feed : {Feed::file, Feed::pipe, Feed::socket}) {
      SCOPED_TRACE(c.name);
      ::Run run = {{"--plugin", ECHOLOG_SO}, "echo new\nhistory\n", feed};
      run.env = c.env;
      Outcome outcome = run_kivsh(run);
      EXPECT_EQ(outcome.out, kBanner + "new\n    echo new\n    history\n");
      EXPECT_EQ(outcome.err, "");
      EXPECT_EQ(outcome.status, 0);
    }
  }
  EXPECT_EQ(read_file(file), "echo old\n");
}

// Lines of a history file that kivsh cannot read are left out at start with one warning, and the
// session works on: it runs its commands and records them where the next session reads them, a
// record glued onto one a killed session left torn too.
TEST(KivshTranscript, HistoryLinesThatCannotBeReadAreLeftOutWithOneWarning) {
  // Cut short in its text, which a line of its own would read as a command that never ran.
  const std::string torn = "#\\1\tcmd\t0123456789abcdef:4\t1766300000000\th\t/\techo tor";
  const struct {
    const char *name;
    std::string lines;
    int left_out;
    std::vector<std::string> loaded; // besides "echo after"
  } cases[] = {
      {"a record that does not parse",
       "#\\1\tcmd\ts:1\tsoon\th\t/\techo bad\n",
       1,
       {"echo before"}},
      {"records of a later version",
       "#\\2\tcmd\ts:1\t1\th\t/\techo later\n#\\2\tend\ts:1\t0\t1\n",
       2,
       {"echo before"}},
      {"a NUL", std::string("echo a\0b\n", 9), 1, {"echo before"}},
      // The file is read back from its end as far as a line no kivsh writes.
      {"a line of a megabyte", std::string(1 << 20, 'x') + "\n", 1, {}},
      {"a record cut short after its first byte, another glued on",
       "##\\1\tcmd\ts:2\t1766300000001\th\t/\techo glued\n",
       1,
       {"echo before", "echo glued"}},
      {"a torn record with another glued on",
       torn + "#\\1\tcmd\ts:2\t1766300000001\th\t/\techo glued\n",
       1,
       {"echo before", "echo glued"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string file = dir.path() + "/history";
    FILE *history = fopen(file.c_str(), "w");
    ASSERT_NE(history, nullptr);
    std::string lines = "echo before\n" + c.lines + "echo after\n";
    fwrite(lines.data(), 1, lines.size(), history);
    fclose(history);
    std::string listed;
    for (const std::string &entry : c.loaded)
      listed += "    " + entry + "\n";
    const std::string warning =
        "kivsh: " + file + ": " +
        (c.left_out == 1 ? "1 line that holds" : std::to_string(c.left_out) + " lines that hold") +
        " no command kivsh can read left out\n";
    ::Run run = {{"-i", "--plugin", ECHOLOG_SO}, "echo works\nhistory\n"};
    run.env = {"KIVSH_HISTFILE=" + file, "PS1="}; // no prompt among the warnings
    Outcome outcome = run_kivsh(run);
    EXPECT_EQ(outcome.out,
              kBanner + "works\n" + listed + "    echo after\n    echo works\n    history\n");
    EXPECT_EQ(outcome.err, warning);
    EXPECT_EQ(outcome.status, 0);
    run.input = "history\n";
    outcome = run_kivsh(run);
    // The plugin leaves out the repeat of the latest entry.
    EXPECT_EQ(outcome.out, kBanner + listed + "    echo after\n    echo works\n    history\n");
    EXPECT_EQ(outcome.err, warning);
  }
  // A record a killed session left unended is torn: the next session's record is glued onto it,
  // and read on its own.
  TempDir dir;
  std::string file = dir.path() + "/history";
  FILE *history = fopen(file.c_str(), "w");
  ASSERT_NE(history, nullptr);
  fputs(("echo before\n" + torn).c_str(), history);
  fclose(history);
  ::Run run = {{"-i", "--plugin", ECHOLOG_SO}, "echo works\n"};
  run.env = {"KIVSH_HISTFILE=" + file, "PS1="};
  Outcome outcome = run_kivsh(run);
  const std::string warning =
      "kivsh: " + file + ": 1 line that holds no command kivsh can read left out\n";
  EXPECT_EQ(outcome.out, kBanner + "works\n");
  EXPECT_EQ(outcome.err, warning);
  run.input = "history\n";
  outcome = run_kivsh(run);
  EXPECT_EQ(outcome.out, kBanner + "    echo before\n    echo works\n    history\n");
  EXPECT_EQ(outcome.err, warning);
}

// How kivsh lives among other processes: what it starts with and what shares its input. Each case
// gives the stdout and status that bash and dash give on the same input, started the same way,
// but for a line with a NUL, which dash drops, bash refuses, and kivsh takes as the syntax error
// that ends a script; whatever it reads, kivsh holds no more than a few blocks of it.
TEST(KivshAmongProcesses, AsShDoes) {
  const std::string kNulError = "kivsh: 1: syntax error: NUL byte in line\n";
  const struct {
    const char *name;
    Feed feed;
    std::vector<int> ignored;
    size_t leading_nuls;
    std::string input, out, err;
    int status;
  } cases[] = {
      {"StatusWithSigchldIgnoredAtEntry", Feed::pipe, {SIGCHLD}, 0, "sh -c 'exit 3'\n", "", "", 3},
      {"SignalStatusWithSigchldIgnoredAtEntry",
       Feed::file,
       {SIGCHLD},
       0,
       "sh -c 'kill -TERM $$'\n",
       "",
       "",
       143},
      {"SigpipeIgnoredAtEntryStaysIgnoredForCommands",
       Feed::pipe,
       {SIGPIPE},
       0,
       "sh -c 'yes | head -n 1'\n",
       "y\n",
       "yes: standard output: Broken pipe\n",
       0},
      {"SigintIgnoredAtEntryStaysIgnoredForCommands",
       Feed::pipe,
       {SIGINT},
       0,
       "sh -c 'kill -INT $$; echo survived'\n",
       "survived\n",
       "",
       0},
      {"SigxfszIsAtItsDefaultForCommands",
       Feed::pipe,
       {},
       0,
       "sh -c 'kill -XFSZ $$; echo survived'\necho $?\n",
       "153\n",
       "",
       0},
      {"SigxfszIgnoredAtEntryStaysIgnoredForCommands",
       Feed::pipe,
       {SIGXFSZ},
       0,
       "sh -c 'kill -XFSZ $$; echo survived'\n",
       "survived\n",
       "",
       0},
      {"SigxfszIgnoredByATrapStaysIgnoredForCommands",
       Feed::pipe,
       {},
       0,
       "trap '' XFSZ\nsh -c 'kill -XFSZ $$; echo survived'\n"
       "exec sh -c 'kill -XFSZ $$; echo survived exec'\n",
       "survived\nsurvived exec\n",
       "",
       0},
      // Neither sent to kivsh nor to it and the command it waits for.
      {"SigintIgnoredAtEntryStaysIgnoredForKivsh",
       Feed::pipe,
       {SIGINT},
       0,
       "kill -INT $$\necho survived\nenv --default-signal=INT sh -c 'kill -INT $PPID $$'\n"
       "echo after $?\n",
       "survived\nafter 130\n",
       "",
       0},
      // A builtin in a pipeline writing more than the pipe holds to a reader that has ended: at
      // SIGPIPE's default the builtin's process ends quietly; with it ignored, the write fails.
      {"BuiltinWritingToAnEndedReaderEndsQuietly",
       Feed::file,
       {},
       0,
       "x=$(seq 100000); echo $x | true; echo $?; ! echo $x | false; echo $?\n",
       "0\n0\n",
       "",
       0},
      {"BuiltinWritingToAnEndedReaderWithSigpipeIgnoredFails",
       Feed::file,
       {SIGPIPE},
       0,
       "x=$(seq 100000); echo $x | true; echo $?\n",
       "0\n",
       "kivsh: 1: echo: write error: Broken pipe\n",
       0},
      {"CommandKillingItselfWithSigintLetsTheScriptGoOn",
       Feed::pipe,
       {},
       0,
       "sh -c 'kill -INT $$'\necho after\n",
       "after\n",
       "",
       0},
      {"PipelineKillingItselfWithSigintLetsTheScriptGoOn",
       Feed::file,
       {},
       0,
       "true | sh -c 'kill -INT $$'\necho after\n",
       "after\n",
       "",
       0},
      {"PacketPipeLosesNoLine",
       Feed::packet_pipe,
       {},
       0,
       numbered_echoes(2000),
       numbered_lines(2000),
       "",
       0},
      {"NulLineFromAFileKeepsNoBytes",
       Feed::file,
       {},
       256 << 20,
       "\necho never\n",
       "",
       kNulError,
       2},
      {"NulLineFromAPipeKeepsNoBytes",
       Feed::pipe,
       {},
       256 << 20,
       "\necho never\n",
       "",
       kNulError,
       2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ::Run run = {{}, c.input, c.feed};
    run.ignored = c.ignored;
    run.leading_nuls = c.leading_nuls;
    Outcome outcome = run_kivsh(run);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_LT(outcome.max_rss_kib, 48 << 10);
  }
}

// `read` taking its line from the script it runs in: from a pipe or a socket, exactly that line,
// and the script goes on right after it, as in bash (dash loses lines there); from a pipe of
// packets, which kivsh reads ahead, out of what kivsh holds. From a file, `read` starts after the
// block kivsh read ahead, as in dash.
TEST(KivshAmongProcesses, ReadTakesItsLineFromTheScript) {
  const std::vector<Feed> kUnseekable = {Feed::pipe, Feed::packet_pipe, Feed::socket};
  const std::string kLong(10000, 'x');
  const struct {
    const char *name;
    std::vector<Feed> feeds;
    std::string input, out, err;
  } cases[] = {
      {"ProgramReadsTheLineAfterRead",
       {Feed::pipe, Feed::socket},
       "read a\nAB\nhead -n 1\necho three\n",
       "echo three\n",
       ""},
      {"EachReadTakesTheNextLine", kUnseekable, "read a\nhello\nread b\nworld\necho a=$a b=$b\n",
       "a=hello b=world\n", ""},
      {"ReadJoinsABackslashNewline", kUnseekable, "read a\none \\\ntwo\necho \"$a\"\n", "one two\n",
       ""},
      {"ReadLineLongerThanPackets", kUnseekable, "read a\n" + kLong + "\necho ${#a}\necho after\n",
       "10000\nafter\n", ""},
      {"ReadInAFunctionAndALoop", kUnseekable,
       "f() { read x; echo got:$x; }\nf\none\n"
       "while read y; do echo line:$y; [ \"$y\" = b ] && break; done\na\nb\necho end\n",
       "got:one\nline:a\nline:b\nend\n", ""},
      {"ReadFromAFileStartsAfterWhatKivshReadAhead",
       {Feed::file},
       "read a\nhello\nread b\nworld\necho a=$a b=$b\n",
       "a= b=\n",
       "kivsh: 2: hello: command not found\nkivsh: 4: world: command not found\n"},
  };
  for (const auto &c : cases)
    for (Feed feed : c.feeds) {
      SCOPED_TRACE(std::string(c.name) + (feed == Feed::file          ? " from a file"
                                          : feed == Feed::pipe        ? " through a pipe"
                                          : feed == Feed::packet_pipe ? " through packets"
                                                                      : " through a socket"));
      Outcome outcome = run_kivsh({{}, c.input, feed});
      EXPECT_EQ(outcome.out, c.out);
      EXPECT_EQ(outcome.err, c.err);
      EXPECT_EQ(outcome.status, 0);
    }
}

// kill and the job builtins in a script, which has no job control: signals by name or number to
// processes, with bash's messages and statuses.
TEST(KivshJobBuiltins, InAScriptAsInBash) {
  const struct {
    const char *script;
    std::string out, err;
    int status;
  } cases[] = {
      {"sleep 10 & kill $!; wait $!; echo $?", "143\n", "", 0},
      {"sleep 10 & kill -s KILL $!; wait $!; echo $?", "137\n", "", 0},
      {"sleep 10 & kill -n 9 $!; kill -0 $! 2>/dev/null; wait $!; echo $?", "137\n", "", 0},
      {"kill -l 130; kill -l TERM; kill -l sigkill; kill -l 29 POLL; kill -l | head -n 2",
       "INT\n15\n9\nIO\n29\nHUP\nINT\n", "", 0},
      {"kill -FOO 1", "", "kivsh: 1: kill: FOO: not a signal name or number\n", 1},
      {"kill", "",
       "kivsh: 1: kill: usage: kill [-s SIGNAL | -n NUMBER | -SIGNAL] PID|%JOB... or kill -l "
       "[SIGNAL]\n",
       2},
      {"kill %1", "", "kivsh: 1: kill: %1: no such job\n", 1},
      {"kill abc", "", "kivsh: 1: kill: abc: arguments must be process or job IDs\n", 1},
      {"fg", "", "kivsh: 1: fg: no job control\n", 1},
      {"bg %1", "", "kivsh: 1: bg: no job control\n", 1},
      {"jobs", "", "", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.script);
    Outcome outcome = run_kivsh({{"-c", c.script}, "", Feed::file});
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, c.status);
  }
}

// A command leaves a reader of kivsh's input behind, which reads it while kivsh is held up writing
// a line's output: each line goes to one of the two, none to both (bash, reading a byte at a time,
// runs the last line itself; kivsh, held up longer, leaves it to the other reader).
TEST(KivshAmongProcesses, SecondReaderOfThePipeGetsNoLineKivshRan) {
  char dir[] = "/tmp/kivsh_reader.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string fifo = std::string(dir) + "/out";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string out;
  std::thread slow_reader([&] {
    int fd = open(fifo.c_str(), O_RDONLY);
    sleep(2);
    char block[65536];
    for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;)
      out.append(block, got);
    close(fd);
  });
  const std::string kLong = "true " + std::string(100000, 'x');
  Outcome outcome = run_kivsh(
      {{"--plugin", ECHOLOG_SO},
       "sh -c 'exec 3<&0; (sleep 0.3; cat <&3 >&2) &'\n" + kLong + "\nhistory\necho after\n",
       Feed::pipe,
       nullptr,
       fifo.c_str()});
  slow_reader.join();
  unlink(fifo.c_str());
  rmdir(dir);
  std::string listing =
      "    sh -c 'exec 3<&0; (sleep 0.3; cat <&3 >&2) &'\n    " + kLong + "\n    history\n";
  bool kivsh_ran_it = out == kBanner + listing + "after\n";
  EXPECT_TRUE(kivsh_ran_it || out == kBanner + listing) << out.substr(0, 200);
  EXPECT_EQ(outcome.err, kivsh_ran_it ? "" : "echo after\n");
  EXPECT_EQ(outcome.status, 0);
}

// A file lets head read a block and seek back to the end of its line. Through a pipe head keeps
// the whole block it read, as under any shell; the pipe cases above use a command that reads a
// byte at a time.
TEST(KivshTranscript, HeadTakesOneLineOfAFile) {
  Outcome outcome = run_kivsh({{}, "head -n 1\nfor-head\n" + numbered_echoes(1000)});
  EXPECT_EQ(outcome.out, "for-head\n" + numbered_lines(1000));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

TEST(KivshTranscript, InputThatCannotBeReadEndsWithStatusTwo) {
  Outcome folder = run_kivsh({{}, "", Feed::folder});
  EXPECT_EQ(folder.out, "");
  EXPECT_EQ(folder.err, "kivsh: read error: Is a directory\n");
  EXPECT_EQ(folder.status, 2);
  Outcome nonblocking = run_kivsh({{}, "echo a\necho b\n", Feed::nonblocking_pipe});
  EXPECT_EQ(nonblocking.out, "a\nb\n");
  EXPECT_EQ(nonblocking.err, "");
  EXPECT_EQ(nonblocking.status, 0);
}

// Descriptors 3 to 9 are the script's: closing or replacing them leaves kivsh's own, those it
// reads the script through among them, as they were, however the script comes.
TEST(KivshTranscript, RedirectionsOnDescriptorsThreeToNineLeaveTheShellsOwnAlone) {
  const struct {
    const char *script;
    std::string out;
  } cases[] = {
      {"exec 3>&-\necho a\necho b\n", "a\nb\n"},
      {"exec 5>&-\necho a\necho b\n", "a\nb\n"},
      {"exec 3</dev/null\necho a\necho b\n", "a\nb\n"},
      {"exec 3>f\necho x >&3\nexec 3>&-\ncat f\necho b\n", "x\nb\n"},
      {"for n in 3 4 5 6 7 8 9; do eval \"exec $n>&-\"; done\necho a\necho b\n", "a\nb\n"},
      {"for n in 3 4 5 6 7 8 9; do eval \"exec $n</dev/null\"; done\necho a\necho b\n", "a\nb\n"},
  };
  TempDir dir;
  for (const auto &c : cases) {
    for (Feed feed : {Feed::file, Feed::pipe, Feed::socket}) {
      SCOPED_TRACE(c.script);
      SCOPED_TRACE(static_cast<int>(feed));
      ::Run run = {{}, c.script, feed, dir.path().c_str()};
      Outcome outcome = run_kivsh(run);
      EXPECT_EQ(outcome.out, c.out);
      EXPECT_EQ(outcome.err, "");
      EXPECT_EQ(outcome.status, 0);
    }
  }
}

// Closed standard descriptors: no input is an empty script, as sh takes it; with no output,
// messages kivsh cannot write go nowhere, and in particular not into the script it reads.
TEST(KivshTranscript, ClosedStandardDescriptors) {
  Outcome no_input = run_kivsh({{}, "", Feed::closed});
  EXPECT_EQ(no_input.out, "");
  EXPECT_EQ(no_input.err, "");
  EXPECT_EQ(no_input.status, 0);

  TempDir dir;
  std::string ran = dir.path() + "/ran";
  Outcome no_output = run_kivsh(
      {{}, "no-such-command-here\ntouch " + ran + "\n", Feed::pipe, nullptr, nullptr, true});
  EXPECT_EQ(no_output.status, 0);
  EXPECT_EQ(access(ran.c_str(), F_OK), 0) << "the line after the failed command did not run";
}

// kivsh's own output (the plugin's, usage, version) that cannot be written is reported, once per
// attempt, and fails; what the last command did decides the status otherwise.
TEST(KivshTranscript, FailedWritesAreReported) {
  const std::string kFull = "kivsh: write error: No space left on device\n";
  const std::string kFullOnLine1 = "kivsh: 1: write error: No space left on device\n";
  const struct {
    std::vector<std::string> args;
    std::string input, err;
    int status;
  } cases[] = {
      {{"--plugin", ECHOLOG_SO}, "history\n", kFull + kFullOnLine1, 1},
      {{"--plugin", ECHOLOG_SO}, "", kFull, 1},
      {{"--plugin", ECHOLOG_SO}, "history\ntrue\n", kFull + kFullOnLine1, 0},
      {{"--help"}, "", kFull, 1},
      {{"--version"}, "", kFull, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input + (c.args.empty() ? "" : c.args[0]));
    Outcome outcome = run_kivsh({c.args, c.input, Feed::file, nullptr, "/dev/full"});
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, c.status);
  }
}

// What the probes print as kivsh initialises them.
std::string probe_init(const std::string &name) {
  return name + ": init by kivsh " KIVSH_VERSION ", services version 1, 56 bytes\n";
}

TEST(KivshTranscript, PluginsThatCannotLoadEndTheShellWithStatusTwo) {
  const struct {
    const char *path;
    std::string out, err;
  } cases[] = {
      {"/no/such/plugin.so", "",
       "kivsh: /no/such/plugin.so: cannot open shared object file: No such file or directory\n"},
      {NO_MODULE_PLUGIN, "",
       std::string("kivsh: ") + NO_MODULE_PLUGIN + ": undefined symbol: kiv_module\n"},
      {UNRESOLVED_PLUGIN, "",
       std::string("kivsh: ") + UNRESOLVED_PLUGIN +
           ": undefined symbol: history_function_nobody_defines\n"},
      {FAILING_PROBE, probe_init("failing"),
       std::string("kivsh: failing: reporting\nkivsh: ") + FAILING_PROBE +
           ": the plugin failed to initialise\n"},
      {SMALL_MODULE_PLUGIN, "",
       std::string("kivsh: ") + SMALL_MODULE_PLUGIN +
           ": kiv_module is 8 bytes, too small for a descriptor (80)\n"},
      {UNKNOWN_LAYOUT_PLUGIN, "",
       std::string("kivsh: ") + UNKNOWN_LAYOUT_PLUGIN +
           ": kiv_module has descriptor layout 2; kivsh reads layout 1\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    Outcome outcome = run_kivsh({{"--plugin", c.path}, "echo never\n"});
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, 2);
  }
}

// Each probe prints the services it was given and every line offered to it with the last status,
// and answers the lines with its name and a '!'.
TEST(KivshTranscript, PluginsAreInitialisedAndOfferedEachLineInLoadOrderUntilOneAnswers) {
  Outcome outcome = run_kivsh({{"--plugin", FIRST_PROBE, "--plugin", SECOND_PROBE},
                               "false\nsecond!\nfirst! second!\necho ran\n"});
  EXPECT_EQ(outcome.out, probe_init("first") + probe_init("second") +
                             "first: status 0, passes on \"false\"\n"
                             "second: status 0, passes on \"false\"\n"
                             "first: status 1, passes on \"second!\"\n"
                             "second: status 1, answers \"second!\"\n"
                             "first: status 0, answers \"first! second!\"\n"
                             "first: status 0, passes on \"echo ran\"\n"
                             "second: status 0, passes on \"echo ran\"\n"
                             "ran\n");
  EXPECT_EQ(outcome.err, "kivsh: first: reporting\nkivsh: second: reporting\n");
  EXPECT_EQ(outcome.status, 0);
}

TEST(KivshTranscript, PluginNamedWithoutAFolderIsAFileHere) {
  std::string plugin = ECHOLOG_SO, folder = plugin.substr(0, plugin.rfind('/'));
  Outcome here = run_kivsh({{"--plugin", "Echolog.so"}, "history\n", Feed::file, folder.c_str()});
  EXPECT_EQ(here.out, kBanner + "    history\n");
  Outcome elsewhere = run_kivsh({{"--plugin", "Echolog.so"}, "", Feed::file, "/"});
  EXPECT_EQ(elsewhere.err,
            "kivsh: ./Echolog.so: cannot open shared object file: No such file or directory\n");
  EXPECT_EQ(elsewhere.status, 2);
}

TEST(KivshTranscript, OptionsAreCheckedBeforeAnythingLoads) {
  Outcome help = run_kivsh({{"--help"}, ""});
  EXPECT_EQ(help.out.rfind("usage: kivsh", 0), 0u);
  EXPECT_EQ(help.status, 0);
  Outcome version = run_kivsh({{"--version"}, ""});
  EXPECT_EQ(version.out, "kivsh " KIVSH_VERSION "\n");
  Outcome unknown = run_kivsh({{"--frobnicate"}, ""});
  EXPECT_EQ(unknown.err.rfind("kivsh: --frobnicate: unknown option\nusage: kivsh", 0), 0u);
  EXPECT_EQ(unknown.status, 2);
  Outcome missing = run_kivsh({{"--plugin"}, ""});
  EXPECT_EQ(missing.err.rfind("kivsh: --plugin: needs a path\n", 0), 0u);
  EXPECT_EQ(missing.status, 2);
}

} // namespace
