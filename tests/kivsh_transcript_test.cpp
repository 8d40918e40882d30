// kivsh run on scripts: the exact standard output, standard error and exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Outcome {
  std::string out, err;
  int status;
};

std::string read_file(const std::string &path) {
  std::string text;
  if (FILE *file = fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
      text.append(buffer, got);
    fclose(file);
  }
  return text;
}

// Runs kivsh with `args` and `input` on standard input, in the folder `cwd` (null: this one); its
// files live in a fresh temporary folder.
Outcome run_kivsh(const std::vector<std::string> &args, const std::string &input,
                  const char *cwd = nullptr) {
  char dir[] = "/tmp/kivsh_test.XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  std::string in = std::string(dir) + "/in", out = std::string(dir) + "/out",
              err = std::string(dir) + "/err";
  FILE *file = fopen(in.c_str(), "wb");
  fwrite(input.data(), 1, input.size(), file);
  fclose(file);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (cwd)
    posix_spawn_file_actions_addchdir_np(&files, cwd);
  std::vector<char *> argv = {const_cast<char *>(KIVSH)};
  for (const std::string &arg : args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child;
  EXPECT_EQ(posix_spawn(&child, KIVSH, &files, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&files);
  int status;
  waitpid(child, &status, 0);

  Outcome outcome = {read_file(out), read_file(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  unlink(in.c_str());
  unlink(out.c_str());
  unlink(err.c_str());
  rmdir(dir);
  return outcome;
}

const std::string kBanner = "Plugin 'Echolog' initialized...\n";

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
    {"FailedParseIsReportedOnceAndNotRun", "echo 'open\necho ok\nhistory\n",
     kBanner + "ok\n    echo ok\n    history\n", "kivsh: syntax error: unterminated quote\n", 0},
    {"TrailingBackslashIsAFailedParse", "echo \\\n", kBanner,
     "kivsh: syntax error: trailing backslash\n", 2},
    {"MissingCommand", "no-such-command-here x\n", kBanner,
     "kivsh: no-such-command-here: command not found\n", 127},
    {"CommandThatCannotRun", "/\n", kBanner, "kivsh: /: Permission denied\n", 126},
    {"HistoryAnywhereIsAnsweredByThePlugin", "echo history\nfalse\nhistory\n",
     kBanner + "    echo history\n    echo history\n    false\n    history\n", "", 0},
    {"StatusOfTheLastCommandIsTheShells", "true\nfalse\n", kBanner, "", 1},
    {"ExitEndsWithItsStatus", "exit 3\necho never\n", kBanner, "", 3},
    {"ExitWithoutArgumentKeepsTheLastStatus", "false\nexit\n", kBanner, "", 1},
    {"ExitNeedsANumber", "exit x\n", kBanner, "kivsh: exit: x: numeric argument required\n", 2},
    {"CdChangesTheFolder", "cd /\npwd\ncd /no/such/dir\n", kBanner + "/\n",
     "kivsh: cd: /no/such/dir: No such file or directory\n", 1},
    {"InvalidUtf8PassesThroughUnchanged", "echo \xff\xfe \xc3\n\xe9history\n",
     kBanner + "\xff\xfe \xc3\n    echo \xff\xfe \xc3\n    \xe9history\n", "", 0},
    {"PrintfSpecifiersArePrintedAsTyped", "echo %s%n%x\nhistory\n",
     kBanner + "%s%n%x\n    echo %s%n%x\n    history\n", "", 0},
    {"LastLineWithoutNewline", "echo a\necho b", kBanner + "a\nb\n", "", 0},
    {"NulByteRejectsTheLine",
     std::string("echo a\0b\necho ok\n", sizeof "echo a\0b\necho ok\n" - 1), kBanner + "ok\n",
     "kivsh: syntax error: NUL byte in line\n", 0},
    {"MebibyteLineIsReadWhole", "echo short #" + std::string(1 << 20, 'x') + "\necho after\n",
     kBanner + "short\nafter\n", "", 0},
    {"MebibyteArgumentIsRefusedClearly", "echo " + std::string(1 << 20, 'x') + "\n", kBanner,
     "kivsh: echo: Argument list too long\n", 126},
};

TEST(KivshTranscript, Scripts) {
  for (const Transcript &t : kTranscripts) {
    SCOPED_TRACE(t.name);
    Outcome outcome = run_kivsh({}, t.input);
    EXPECT_EQ(outcome.out, t.out);
    EXPECT_EQ(outcome.err, t.err);
    EXPECT_EQ(outcome.status, t.status);
  }
}

TEST(KivshTranscript, PluginsThatCannotLoadEndTheShellWithStatusTwo) {
  const struct {
    const char *path;
    std::string err;
  } cases[] = {
      {"/no/such/plugin.so",
       "kivsh: /no/such/plugin.so: cannot open shared object file: No such file or directory\n"},
      {NO_MODULE_PLUGIN, std::string("kivsh: ") + NO_MODULE_PLUGIN + ": " + NO_MODULE_PLUGIN +
                             ": undefined symbol: kiv_module\n"},
      {UNRESOLVED_PLUGIN, std::string("kivsh: ") + UNRESOLVED_PLUGIN +
                              ": undefined symbol: history_function_nobody_defines\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    Outcome outcome = run_kivsh({"--plugin", c.path}, "echo never\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, 2);
  }
}

TEST(KivshTranscript, PluginNamedWithoutAFolderIsAFileHere) {
  std::string plugin = ECHOLOG_SO, folder = plugin.substr(0, plugin.rfind('/'));
  Outcome here = run_kivsh({"--plugin", "Echolog.so"}, "history\n", folder.c_str());
  EXPECT_EQ(here.out, kBanner + "    history\n");
  Outcome elsewhere = run_kivsh({"--plugin", "Echolog.so"}, "", "/");
  EXPECT_EQ(elsewhere.err,
            "kivsh: ./Echolog.so: cannot open shared object file: No such file or directory\n");
  EXPECT_EQ(elsewhere.status, 2);
}

TEST(KivshTranscript, OptionsAreCheckedBeforeAnythingLoads) {
  Outcome help = run_kivsh({"--help"}, "");
  EXPECT_EQ(help.out.rfind("usage: kivsh", 0), 0u);
  EXPECT_EQ(help.status, 0);
  Outcome version = run_kivsh({"--version"}, "");
  EXPECT_EQ(version.out, "kivsh " KIVSH_VERSION "\n");
  Outcome unknown = run_kivsh({"--frobnicate"}, "");
  EXPECT_EQ(unknown.err.rfind("kivsh: --frobnicate: unknown option\nusage: kivsh", 0), 0u);
  EXPECT_EQ(unknown.status, 2);
  Outcome missing = run_kivsh({"--plugin"}, "");
  EXPECT_EQ(missing.err.rfind("kivsh: --plugin: needs a path\n", 0), 0u);
  EXPECT_EQ(missing.status, 2);
}

} // namespace
