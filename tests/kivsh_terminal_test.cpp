// kivsh at a terminal: tmux plays the terminal, keys are sent as a user types them, and what the
// window shows is compared line for line.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <readline/readline.h>
#include <signal.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "kivsh_process.h"

namespace {

using Lines = std::vector<std::string>;

// `text` as one word for sh.
std::string sh_word(const std::string &text) {
  std::string word = "'";
  for (char c : text)
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// Runs the program at the path `argv[0]` with `environment` and returns what it printed on
// standard output, and in `status` its exit status (-1 when it could not run or was killed).
std::string output_of(std::vector<std::string> argv, std::vector<std::string> environment,
                      int *status = nullptr) {
  std::vector<char *> args = exec_vector(argv), envp = exec_vector(environment);
  if (status)
    *status = -1;
  int out[2];
  if (pipe(out) != 0)
    return "";
  pid_t child = fork();
  if (child < 0) {
    close(out[0]);
    close(out[1]);
    return "";
  }
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, got);
  close(out[0]);
  int wait_status;
  if (waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status) && status)
    *status = WEXITSTATUS(wait_status);
  return text;
}

// The process whose parent is `parent` and whose name is `name`, or -1.
pid_t child_named(pid_t parent, const std::string &name) {
  pid_t found = -1;
  if (DIR *processes = opendir("/proc")) {
    while (dirent *entry = readdir(processes)) {
      std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
      std::string comm, state;
      pid_t pid = 0, its_parent = 0;
      if (stat >> pid >> comm >> state >> its_parent && its_parent == parent &&
          comm == "(" + name + ")")
        found = pid;
    }
    closedir(processes);
  }
  return found;
}

// Waits until process `pid` has ended: it is gone or a zombie.
bool ends(pid_t pid) {
  for (time_t give_up = time(nullptr) + 20; time(nullptr) <= give_up; usleep(10 * 1000)) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string comm, state;
    pid_t its_pid;
    if (!(stat >> its_pid >> comm >> state) || state == "Z")
      return true;
  }
  return false;
}

// Whatever kivsh leaves behind when it ends: its status and whether the terminal is line-edited
// and echoing again (`icanon echo`), and not left keeping its input at Ctrl-C (`noflsh` would
// follow), as a parent that resets nothing would find it.
const char kAfterKivsh[] = "; echo \"kivsh ended: $?\"; stty -a | tr ' ' '\\n' "
                           "| grep -x -e icanon -e -icanon -e echo -e -echo -e noflsh "
                           "| paste -sd' ' -; exec sleep 600";

class Terminal : public testing::Test {
protected:
  // Without a working tmux every test here fails: the suite cannot pass without its terminal.
  void SetUp() override {
    std::string version = output_of({TMUX_EXECUTABLE, "-V"}, sandbox_.environment());
    ASSERT_EQ(version.rfind("tmux ", 0), 0u)
        << TMUX_EXECUTABLE " -V printed \"" << version << "\": the terminal tests need tmux";
  }

  void TearDown() override {
    stop();
    EXPECT_EQ(sandbox_.home_contents(), Lines{}) << "what the window's programs left in HOME";
  }

  // Runs `script` with sh in the 80x24 window of a fresh tmux server of this test's own, its
  // socket in the test's folder. The server, and so the window, has the sandbox's environment with
  // `env` and no readline settings. The sh traps Ctrl-C and Ctrl-\ so that it outlives an
  // interrupted kivsh, without passing an ignored signal on, and no program dumps core.
  void start(const std::string &script, const EnvChanges &env = {}) {
    stop(); // a server takes a while to go: the next one gets a socket of its own
    socket_ = folder() + "/tmux-" + std::to_string(++servers_);
    tmux({"new-session", "-d", "-x", "80", "-y", "24", "--", "sh", "-c",
          "trap : INT QUIT; ulimit -c 0; " + script},
         env);
    running_ = true;
  }

  // Starts kivsh as `kivsh` + `arguments`, after `before` (say a cd), with `env`.
  void start_kivsh(const std::string &arguments = "", const std::string &before = "",
                   const EnvChanges &env = {}) {
    start(before + KIVSH + arguments + kAfterKivsh, env);
  }

  void stop() {
    if (running_)
      tmux({"kill-server"});
    running_ = false;
  }

  // Runs tmux on this test's server; `env` counts when the command starts the server. A command
  // that fails fails the test: a key that was never sent would otherwise look like one ignored.
  std::string tmux(std::vector<std::string> args, EnvChanges env = {}) {
    args.insert(args.begin(), {TMUX_EXECUTABLE, "-S", socket_, "-f", "/dev/null"});
    env.insert(env.begin(), "INPUTRC=/dev/null");
    int status;
    std::string output = output_of(args, sandbox_.environment(env), &status);
    if (status != 0) {
      std::string command;
      for (size_t i = 5; i < args.size(); i++)
        command += " " + args[i];
      ADD_FAILURE() << "tmux" << command << ": exit status " << status;
    }
    return output;
  }

  // Sends keys by tmux's names: "Enter", "C-c", "Tab", "Up"...
  void keys(const std::vector<std::string> &names) {
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
  }

  void type(const std::string &text) {
    tmux({"send-keys", "-l", text});
  }

  // Waits for `screen` (its last line a prompt), types `text` and waits until it shows at the end
  // of `screen`, which it then is. Keys typed before kivsh reads them would be echoed by the
  // terminal and flushed by Ctrl-C, unlike what a user sees.
  testing::AssertionResult type_at(Lines &screen, const std::string &text) {
    Lines before = screen;
    before.back().erase(before.back().find_last_not_of(' ') + 1);
    if (testing::AssertionResult ready = shows(before); !ready)
      return ready;
    type(text);
    screen.back() += text;
    return shows(screen);
  }

  Lines screen() {
    Lines lines;
    std::string text = tmux({"capture-pane", "-p"});
    for (size_t begin = 0, end; begin < text.size(); begin = end + 1) {
      end = text.find('\n', begin);
      if (end == std::string::npos)
        end = text.size();
      lines.push_back(text.substr(begin, end - begin));
    }
    while (!lines.empty() && lines.back().empty())
      lines.pop_back();
    return lines;
  }

  // Waits until the window shows exactly `expected`, or ends with it when `at_end`. The limit
  // only keeps a broken shell from hanging the test; nothing is timed.
  testing::AssertionResult shows(const Lines &expected, bool at_end = false) {
    time_t give_up = time(nullptr) + 20;
    Lines seen;
    auto matches = [&] {
      seen = screen();
      return at_end ? seen.size() >= expected.size() &&
                          std::equal(expected.begin(), expected.end(), seen.end() - expected.size())
                    : seen == expected;
    };
    while (!matches() && time(nullptr) <= give_up)
      usleep(10 * 1000);
    if (matches())
      return testing::AssertionSuccess();
    std::string report = "the window shows:\n";
    for (const std::string &line : seen)
      report += "|" + line + "\n";
    return testing::AssertionFailure() << report;
  }

  // Resizes the window and waits until its terminal has the new size: tmux resizes panes a
  // little later, and the terminal then signals the programs reading it.
  testing::AssertionResult resize(int columns, int rows = 24) {
    tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
    std::string tty = tmux({"display-message", "-p", "#{pane_tty}"});
    int terminal = open(tty.substr(0, tty.find('\n')).c_str(), O_RDONLY | O_NOCTTY);
    struct winsize size = {};
    for (time_t give_up = time(nullptr) + 20; ioctl(terminal, TIOCGWINSZ, &size) == 0 &&
                                              (size.ws_col != columns || size.ws_row != rows) &&
                                              time(nullptr) <= give_up;)
      usleep(10 * 1000);
    close(terminal);
    if (size.ws_col == columns && size.ws_row == rows)
      return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the terminal stays " << size.ws_col << "x" << size.ws_row;
  }

  // Waits for the window to show `screen`, then a job's notice `prefix` + a pid, then a prompt;
  // adds the two lines to `screen` and returns the pid, or 0 when they do not come.
  pid_t shows_started(Lines &screen, const std::string &prefix) {
    size_t n = screen.size();
    Lines seen;
    for (time_t give_up = time(nullptr) + 20; time(nullptr) <= give_up; usleep(10 * 1000)) {
      seen = this->screen();
      if (seen.size() != n + 2 || !std::equal(screen.begin(), screen.end(), seen.begin()) ||
          seen[n].rfind(prefix, 0) != 0 || seen[n + 1] != "kivsh$")
        continue;
      std::string pid = seen[n].substr(prefix.size());
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
        break;
      screen.insert(screen.end(), {seen[n], "kivsh$ "});
      return std::stoi(pid);
    }
    std::string report;
    for (const std::string &line : seen)
      report += "|" + line + "\n";
    ADD_FAILURE() << "no notice " << prefix << "PID; the window shows:\n" << report;
    return 0;
  }

  // Types `command` at the prompt that ends `screen`, waits for its sleep to start and stops it
  // with Ctrl-Z; adds the job's notice and the next prompt to `screen`. The sleep's pid, or -1.
  pid_t stop_sleeper(Lines &screen, const std::string &command) {
    EXPECT_TRUE(type_at(screen, command));
    keys({"Enter"});
    EXPECT_TRUE(shows(screen));
    pid_t sleeper = -1;
    for (time_t give_up = time(nullptr) + 20; sleeper < 0 && time(nullptr) <= give_up;)
      sleeper = child_named(kivsh_pid(), "sleep");
    if (sleeper < 0)
      return -1;
    keys({"C-z"});
    screen.insert(screen.end(), {"^Z", "[1]+  Stopped                 " + command, "kivsh$ "});
    return sleeper;
  }

  // The kivsh the window's sh started, or -1.
  pid_t kivsh_pid() {
    return child_named(std::stoi(tmux({"display-message", "-p", "#{pane_pid}"})), "kivsh");
  }

  // The test's temporary folder, outside HOME, removed with the test.
  const std::string &folder() const {
    return sandbox_.path();
  }

  Sandbox sandbox_;
  std::string socket_;
  int servers_ = 0;
  bool running_ = false;
};

const char kLoaded[] = "Plugin 'Echolog' initialized...";
const char kSleeper[] = "sh -c \"echo started; exec sleep 30\"";

void add(Lines &screen, const Lines &more) {
  screen.insert(screen.end(), more.begin(), more.end());
}

// The rows of the 80-column window that show `line`: it wraps at the edge, and no row shows a
// blank at its end.
Lines rows_of(const std::string &line) {
  Lines rows;
  for (size_t at = 0; at < line.size(); at += 80) {
    std::string row = line.substr(at, 80);
    rows.push_back(row.erase(row.find_last_not_of(' ') + 1));
  }
  return rows;
}

TEST_F(Terminal, UpArrowRecallsWhatThePluginRecorded) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "echo one"));
  keys({"Enter"});
  add(screen, {"one", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "echo two"));
  keys({"Enter"});
  add(screen, {"two", "kivsh$ "});
  ASSERT_TRUE(shows({kLoaded, "kivsh$ echo one", "one", "kivsh$ echo two", "two", "kivsh$"}));
  keys({"Up", "Up", "Enter"});
  screen.back() += "echo one";
  add(screen, {"one", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "history"));
  keys({"Enter"});
  add(screen, {"    echo one", "    echo two", "    echo one", "    history", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  EXPECT_TRUE(shows(screen));
}

// At the prompt a refused line is reported and nothing of it runs; it is not recorded, and the
// next prompt follows with status 2.
TEST_F(Terminal, SyntaxErrorAtThePromptRunsNothingAndIsNotRecorded) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "echo ran; fi"));
  keys({"Enter"});
  add(screen, {"kivsh: syntax error: near unexpected token `fi'", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "echo $?"));
  keys({"Enter"});
  add(screen, {"2", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "history"));
  keys({"Enter"});
  add(screen, {"    echo $?", "    history", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  EXPECT_TRUE(shows(screen));
}

// An interactive kivsh first runs the file ENV names, its parameters expanded; PS1 is the prompt,
// its parameters expanded anew for each line.
TEST_F(Terminal, EnvFileRunsFirstAndPs1IsExpandedForEachLine) {
  std::ofstream(folder() + "/rc") << "x=set; PS1='[$x] '\necho ran rc\n";
  start_kivsh("", "", {"RC_FOLDER=" + folder(), "ENV=${RC_FOLDER}/rc"});
  Lines screen = {kLoaded, "ran rc", "[set] "};
  ASSERT_TRUE(type_at(screen, "x=changed"));
  keys({"Enter"});
  add(screen, {"[changed]"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  EXPECT_TRUE(shows(screen));
}

// The ENV file's commands find the history loaded, though a session without one loads it only
// once its first prompt is up.
TEST_F(Terminal, EnvFileFindsTheHistoryLoaded) {
  std::ofstream(folder() + "/kivsh_history") << "echo one\necho two\n";
  std::ofstream(folder() + "/rc") << "fc -ln\n";
  start_kivsh("", "", {"RC_FOLDER=" + folder(), "ENV=${RC_FOLDER}/rc"});
  Lines screen = {kLoaded, "        echo one", "        echo two", "kivsh$"};
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  EXPECT_TRUE(shows(screen));
}

TEST_F(Terminal, CtrlCAtThePromptAbandonsTheLineWithStatus130) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "echo kept"));
  keys({"Enter"});
  add(screen, {"kept", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "echo abandoned"));
  keys({"C-c"});
  screen.back() += "^C";
  add(screen, {"kivsh$ "});
  ASSERT_TRUE(type_at(screen, "history"));
  keys({"Enter"});
  add(screen, {"    echo kept", "    history", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "echo gone"));
  keys({"C-c"});
  screen.back() += "^C";
  add(screen, {"kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 130", "icanon echo"});
  EXPECT_TRUE(shows(screen));
}

// Ctrl-C and Ctrl-\ end the command and leave kivsh running, with the command's status. After
// Ctrl-C the prompt starts on a line of its own; after Ctrl-\ it follows bash's notice "Quit".
TEST_F(Terminal, CtrlCAndCtrlBackslashOnACommandReachItAlone) {
  const struct {
    const char *key;
    Lines shown; // after the key
    int status;
  } cases[] = {{"C-c", {"^C", "kivsh$ "}, 130}, {"C-\\", {"^\\Quit", "kivsh$ "}, 131}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    start_kivsh();
    Lines screen = {kLoaded, "kivsh$ "};
    ASSERT_TRUE(type_at(screen, kSleeper));
    keys({"Enter"});
    add(screen, {"started"});
    ASSERT_TRUE(shows(screen));
    keys({c.key});
    add(screen, c.shown);
    ASSERT_TRUE(type_at(screen, "exit"));
    keys({"Enter"});
    add(screen, {"kivsh ended: " + std::to_string(c.status), "icanon echo"});
    EXPECT_TRUE(shows(screen));
  }
}

// Ctrl-\ ends a child of kivsh that runs only builtins (a subshell, a pipeline's command, a
// substitution) as it ends a program, with bash's notice "Quit" for a job; the line goes on.
TEST_F(Terminal, CtrlBackslashEndsAChildOfKivshRunningBuiltins) {
  const struct {
    const char *line;
    Lines shown; // after the key
  } cases[] = {
      {"( echo spin; while :; do :; done ); echo on$?", {"^\\Quit", "on131"}},
      {"{ echo spin >&2; while :; do :; done; } | cat; echo on$?", {"^\\Quit", "on131"}},
      {"x=$(echo spin >&2; while :; do :; done); echo on$?", {"^\\on131"}},
  };
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(type_at(screen, c.line));
    keys({"Enter"});
    add(screen, {"spin"});
    ASSERT_TRUE(shows(screen));
    keys({"C-\\"});
    add(screen, c.shown);
    add(screen, {"kivsh$ "});
  }
  screen.back() = "kivsh$";
  EXPECT_TRUE(shows(screen));
}

// Ctrl-Z at the prompt changes nothing; on a command it stops the command alone, which jobs
// lists and bg and fg continue, as in bash.
TEST_F(Terminal, CtrlZStopsTheForegroundJobWhichBgAndFgContinue) {
  const std::string kJob = kSleeper;
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "echo zz"));
  keys({"C-z"});
  type("y");
  keys({"Enter"});
  screen.back() += "y";
  add(screen, {"zzy", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, kJob));
  keys({"Enter"});
  add(screen, {"started"});
  ASSERT_TRUE(shows(screen));
  keys({"C-z"});
  add(screen, {"^Z", "[1]+  Stopped                 " + kJob, "kivsh$ "});
  const struct {
    const char *line;
    Lines output;
  } kSteps[] = {
      {"echo $?", {"148"}},
      {"jobs", {"[1]+  Stopped                 " + kJob}},
      {"bg", {"[1]+ " + kJob + " &"}},
      {"jobs", {"[1]+  Running                 " + kJob + " &"}},
      {"bg %1", {"kivsh: bg: job 1 already in background"}},
  };
  for (const auto &step : kSteps) {
    ASSERT_TRUE(type_at(screen, step.line));
    keys({"Enter"});
    add(screen, step.output);
    add(screen, {"kivsh$ "});
  }
  ASSERT_TRUE(type_at(screen, "fg"));
  keys({"Enter"});
  add(screen, {kJob});
  ASSERT_TRUE(shows(screen));
  keys({"C-c"});
  add(screen, {"^C", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "fg"));
  keys({"Enter"});
  add(screen, {"kivsh: fg: current: no such job", "kivsh$"});
  EXPECT_TRUE(shows(screen));
}

// A program whose words hold a command substitution is a job as any other, the substitution's
// own commands apart from it: Ctrl-Z stops it, and fg brings it back.
TEST_F(Terminal, ProgramWithASubstitutionInItsWordsIsAJob) {
  const std::string kJob = "sleep $(echo 30) $(/bin/echo 1)";
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  pid_t sleeper = stop_sleeper(screen, kJob);
  ASSERT_GT(sleeper, 0);
  ASSERT_TRUE(type_at(screen, "fg"));
  keys({"Enter"});
  add(screen, {kJob});
  ASSERT_TRUE(shows(screen));
  keys({"C-c"});
  add(screen, {"^C", "kivsh$"});
  EXPECT_TRUE(shows(screen));
}

// `CMD &` is announced with its job number and pid; once it has ended, its end is, before the
// next prompt and never while a line is being typed.
TEST_F(Terminal, BackgroundJobsAreAnnouncedAndSoIsTheirEnd) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  const struct {
    const char *job, *then, *notice;
  } kJobs[] = {
      {"sh -c 'sleep 0.5; exit 3' &", "echo $!; sleep 1.5",
       "[1]+  Exit 3                  sh -c 'sleep 0.5; exit 3'"},
      {"sleep 30 &", "echo $!; kill %1; sleep 1", "[1]+  Terminated              sleep 30"},
      {"sleep 0.5 &", "echo $!; sleep 1.5", "[1]+  Done                    sleep 0.5"},
  };
  for (const auto &j : kJobs) {
    SCOPED_TRACE(j.job);
    ASSERT_TRUE(type_at(screen, j.job));
    keys({"Enter"});
    pid_t pid = shows_started(screen, "[1] ");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(type_at(screen, j.then));
    keys({"Enter"});
    add(screen, {std::to_string(pid), j.notice, "kivsh$ "});
  }
  ASSERT_TRUE(type_at(screen, "sleep 0.4 &"));
  keys({"Enter"});
  ASSERT_GT(shows_started(screen, "[1] "), 0);
  ASSERT_TRUE(type_at(screen, "echo typed"));
  usleep(2000 * 1000); // the job ends meanwhile, and the line stays as typed
  ASSERT_TRUE(shows(screen));
  keys({"Enter"});
  add(screen, {"typed", "[1]+  Done                    sleep 0.4", "kivsh$"});
  EXPECT_TRUE(shows(screen));
}

// Under set -b a job that ends or stops while kivsh waits at the prompt is announced at once,
// below the line being typed, which is drawn again under the notice and edited on from where the
// cursor was.
TEST_F(Terminal, NotifyAnnouncesAJobAtOnceAndDrawsTheLineAgain) {
  const std::string kWaiter = "sh -c 'until [ -e go ]; do sleep .1; done";
  start_kivsh("", "cd " + sh_word(folder()) + "; ");
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "set -b"));
  keys({"Enter"});
  add(screen, {"kivsh$ "});
  const struct {
    std::string job, notice;
  } kJobs[] = {
      {kWaiter + "' &", "[1]+  Done                    " + kWaiter + "'"},
      {kWaiter + "; cat' &", "[1]+  Stopped                 " + kWaiter + "; cat'"},
  };
  for (const auto &j : kJobs) {
    SCOPED_TRACE(j.job);
    unlink((folder() + "/go").c_str());
    ASSERT_TRUE(type_at(screen, j.job));
    keys({"Enter"});
    ASSERT_GT(shows_started(screen, "[1] "), 0);
    ASSERT_TRUE(type_at(screen, "echo typed"));
    keys({"Left", "Left"});
    std::ofstream(folder() + "/go");
    add(screen, {j.notice, "kivsh$ echo typed"});
    ASSERT_TRUE(shows(screen));
    type("X");
    screen.back() = "kivsh$ echo typXed";
    ASSERT_TRUE(shows(screen));
    keys({"Enter"});
    add(screen, {"typXed", "kivsh$ "});
  }
  ASSERT_TRUE(type_at(screen, "fg"));
  keys({"Enter"});
  add(screen, {kWaiter + "; cat'"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  EXPECT_TRUE(shows(screen));
}

// A background job that reads the terminal stops, is announced so, and reads once fg gives it the
// terminal.
TEST_F(Terminal, BackgroundJobReadingTheTerminalStopsUntilFg) {
  const std::string kReader = "sh -c 'sleep 0.5; exec cat'";
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "sh -c 'sleep 0.5; exec cat' &"));
  keys({"Enter"});
  ASSERT_GT(shows_started(screen, "[1] "), 0);
  ASSERT_TRUE(type_at(screen, "sleep 1.5"));
  keys({"Enter"});
  add(screen, {"", "[1]+  Stopped                 " + kReader, "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "jobs | cat")); // a child of the shell lists the shell's jobs
  keys({"Enter"});
  add(screen, {"[1]+  Stopped                 " + kReader, "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "fg"));
  keys({"Enter"});
  add(screen, {kReader});
  ASSERT_TRUE(shows(screen));
  type("hello");
  keys({"Enter"});
  add(screen, {"hello", "hello"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh$ "});
  ASSERT_TRUE(type_at(screen, "echo $?"));
  keys({"Enter"});
  add(screen, {"0", "kivsh$"});
  EXPECT_TRUE(shows(screen));
}

// exit or Ctrl-D with a stopped job warns; the next attempt ends kivsh and hangs the job up.
TEST_F(Terminal, LeavingWithStoppedJobsWarnsOnceThenHangsThemUp) {
  for (bool typed_exit : {true, false}) {
    SCOPED_TRACE(typed_exit ? "exit" : "Ctrl-D");
    start_kivsh();
    Lines screen = {kLoaded, "kivsh$ "};
    pid_t sleeper = stop_sleeper(screen, "sleep 30");
    ASSERT_GT(sleeper, 0);
    for (int attempt = 0; attempt < 2; attempt++) {
      if (typed_exit) {
        ASSERT_TRUE(type_at(screen, "exit"));
        keys({"Enter"});
      } else {
        screen.back() = "kivsh$";
        ASSERT_TRUE(shows(screen));
        keys({"C-d"});
      }
      if (attempt == 0)
        add(screen, {"There are stopped jobs.", "kivsh$ "});
    }
    add(screen, {typed_exit ? "kivsh ended: 1" : "kivsh ended: 148", "icanon echo"});
    EXPECT_TRUE(shows(screen));
    EXPECT_TRUE(ends(sleeper));
  }
}

// A subshell's or a substitution's exit ends that alone: no warning of the stopped job, which the
// first exit of the session's own then gives.
TEST_F(Terminal, ExitOfASubshellLeavesTheStoppedJobsAlone) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  pid_t sleeper = stop_sleeper(screen, "sleep 30");
  ASSERT_GT(sleeper, 0);
  ASSERT_TRUE(type_at(screen, "(exit 3); echo $?; x=$(exit 4); echo $?"));
  keys({"Enter"});
  add(screen, {"3", "4", "kivsh$ "});
  for (int attempt = 0; attempt < 2; attempt++) {
    ASSERT_TRUE(type_at(screen, "exit"));
    keys({"Enter"});
    if (attempt == 0)
      add(screen, {"There are stopped jobs.", "kivsh$ "});
  }
  add(screen, {"kivsh ended: 1", "icanon echo"});
  EXPECT_TRUE(shows(screen));
  EXPECT_TRUE(ends(sleeper));
}

// The terminal's modes as in bash: those a job leaves when it ends of itself stay (stty at the
// prompt takes effect), kivsh's own come back after a job that stopped or was killed, and fg gives
// a stopped job the modes it left. `stty tostop` then stops a background job that writes.
TEST_F(Terminal, TerminalModesStayAsAJobLeavesThemUnlessItStopsOrIsKilled) {
  const std::string kModes =
      "stty -a | tr ' ' '\\n' | grep -xE 'icanon|echo|-?ixon' | paste -sd' ' -";
  // Turns echo off, stops, and once continued shows whether it is still off; then ends with echo
  // and ixon back on.
  std::ofstream(folder() + "/stopper")
      << "stty -echo ixon; kill -STOP $$; stty -a | grep -ow -- -echo; stty echo\n";
  const std::string kStopper = "sh stopper";
  const std::string kWriter = "sh -c 'sleep 0.5; echo out'";
  start_kivsh("", "cd " + sh_word(folder()) + " && ");
  Lines screen = {kLoaded, "kivsh$ "};
  const struct {
    std::string line;
    Lines output;
  } kSteps[] = {
      {"stty -ixon", {}},
      {kModes, {"-ixon icanon echo"}},
      {"sh -c 'stty ixon raw -echo; kill -KILL $$'", {"Killed"}},
      {kModes, {"-ixon icanon echo"}},
      {kStopper, {"", "[1]+  Stopped                 " + kStopper}},
      {kModes, {"-ixon icanon echo"}},
      {"fg", {kStopper, "-echo"}},
      {kModes, {"ixon icanon echo"}},
  };
  for (const auto &step : kSteps) {
    ASSERT_TRUE(type_at(screen, step.line));
    keys({"Enter"});
    add(screen, step.output);
    add(screen, {"kivsh$ "});
  }
  keys({"C-l"});
  screen = {"kivsh$ "};
  ASSERT_TRUE(type_at(screen, "stty tostop"));
  keys({"Enter"});
  add(screen, {"kivsh$ "});
  ASSERT_TRUE(type_at(screen, kWriter + " &"));
  keys({"Enter"});
  ASSERT_GT(shows_started(screen, "[1] "), 0);
  ASSERT_TRUE(type_at(screen, "sleep 1.5"));
  keys({"Enter"});
  add(screen, {"", "[1]+  Stopped                 " + kWriter, "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "stty -tostop; fg"));
  keys({"Enter"});
  add(screen, {kWriter, "out", "kivsh$"});
  EXPECT_TRUE(shows(screen));
}

// With SIGINT ignored, as kivsh started or by a trap, kivsh's commands keep it ignored and outlive
// Ctrl-C, which still abandons a line at the prompt.
TEST_F(Terminal, SigintIgnoredAtEntryOrByATrapStaysIgnoredForCommands) {
  const struct {
    const char *before; // kivsh's start
    const char *trap;   // typed first, if any
  } cases[] = {{"trap '' INT; ", nullptr}, {"", "trap '' INT"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.trap != nullptr ? c.trap : c.before);
    start(std::string(c.before) + KIVSH + kAfterKivsh);
    Lines screen = {kLoaded, "kivsh$ "};
    if (c.trap != nullptr) {
      ASSERT_TRUE(type_at(screen, c.trap));
      keys({"Enter"});
      add(screen, {"kivsh$ "});
    }
    ASSERT_TRUE(type_at(screen, "sh -c 'echo started; sleep 1; echo survived'"));
    keys({"Enter"});
    add(screen, {"started"});
    ASSERT_TRUE(shows(screen));
    keys({"C-c"});
    add(screen, {"^Csurvived", "kivsh$ "});
    ASSERT_TRUE(type_at(screen, "echo gone"));
    keys({"C-c"});
    screen.back() += "^C";
    add(screen, {"kivsh$"});
    EXPECT_TRUE(shows(screen));
  }
}

// SIGHUP at the prompt, as a signal or as a terminal that is gone, hangs up the jobs, restores
// the terminal and ends kivsh; SIGTERM, at the prompt or while a command runs, changes nothing,
// as in bash and dash.
TEST_F(Terminal, HangupAtThePromptEndsKivshAndItsJobsWhileTermIsIgnored) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "sleep 30 &"));
  keys({"Enter"});
  pid_t running = shows_started(screen, "[1] ");
  ASSERT_GT(running, 0);
  ASSERT_TRUE(type_at(screen, "echo zz"));
  pid_t kivsh = kivsh_pid();
  ASSERT_GT(kivsh, 0) << "no kivsh in the window";
  ASSERT_EQ(kill(kivsh, SIGTERM), 0);
  ASSERT_TRUE(type_at(screen, "z"));
  keys({"Enter"});
  add(screen, {"zzz", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "sh -c 'kill -TERM $PPID; echo survived'"));
  keys({"Enter"});
  add(screen, {"survived", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "echo zz"));
  ASSERT_EQ(kill(kivsh, SIGHUP), 0);
  add(screen, {"Hangup", "kivsh ended: 129", "icanon echo"});
  EXPECT_TRUE(shows(screen));
  EXPECT_TRUE(ends(running));
}

// SIGHUP while a job runs in the foreground hangs up that job and the others, and ends kivsh.
TEST_F(Terminal, HangupWhileAJobRunsHangsUpEveryJob) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "sleep 30 &"));
  keys({"Enter"});
  pid_t background = shows_started(screen, "[1] ");
  ASSERT_GT(background, 0);
  ASSERT_TRUE(type_at(screen, "sleep 31"));
  keys({"Enter"});
  pid_t foreground = -1;
  for (time_t give_up = time(nullptr) + 20; foreground <= 0 && time(nullptr) <= give_up;)
    if ((foreground = child_named(kivsh_pid(), "sleep")) == background)
      foreground = -1;
  ASSERT_GT(foreground, 0);
  ASSERT_EQ(kill(kivsh_pid(), SIGHUP), 0);
  add(screen, {"Hangup", "kivsh ended: 129", "icanon echo"});
  EXPECT_TRUE(shows(screen));
  EXPECT_TRUE(ends(foreground));
  EXPECT_TRUE(ends(background));
}

// Waits until process `pid` is blocked waiting for a child or reading a pipe, as kivsh does while
// it waits for `wait` or a command substitution.
bool waits_for_a_child(pid_t pid) {
  for (time_t give_up = time(nullptr) + 20; time(nullptr) <= give_up; usleep(10 * 1000)) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/wchan");
    std::string wchan;
    if (file >> wchan && (wchan == "do_wait" || wchan.find("pipe_read") != std::string::npos))
      return true;
  }
  return false;
}

// A hangup while kivsh waits for `wait` or a command substitution or runs a builtin, or a terminal
// that goes away at the prompt, hangs up every job, the stopped ones too, before kivsh ends at
// once, as in bash.
TEST_F(Terminal, HangupWhileKivshWaitsOrATerminalGoneHangsUpEveryJob) {
  const struct {
    const char *line; // none: the terminal goes instead
    bool waits;       // kivsh waits for the line when SIGHUP comes; else the line sends it
  } cases[] = {{"wait", true},
               {"echo $(sleep 31)", true},
               {"kill -HUP $$; echo after", false},
               {nullptr, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line != nullptr ? c.line : "terminal gone");
    start_kivsh();
    Lines screen = {kLoaded, "kivsh$ "};
    ASSERT_TRUE(type_at(screen, "sleep 30 &"));
    keys({"Enter"});
    pid_t running = shows_started(screen, "[1] ");
    ASSERT_GT(running, 0);
    ASSERT_TRUE(type_at(screen, "sleep 32 &"));
    keys({"Enter"});
    pid_t stopped = shows_started(screen, "[2] ");
    ASSERT_GT(stopped, 0);
    ASSERT_TRUE(type_at(screen, "kill -STOP %2; sleep 0.5"));
    keys({"Enter"});
    add(screen, {"", "[2]+  Stopped                 sleep 32", "kivsh$ "});
    pid_t kivsh = kivsh_pid();
    ASSERT_GT(kivsh, 0) << "no kivsh in the window";
    if (c.line == nullptr) {
      screen.back() = "kivsh$";
      ASSERT_TRUE(shows(screen));
      stop();
    } else {
      ASSERT_TRUE(type_at(screen, c.line));
      keys({"Enter"});
      if (c.waits) {
        ASSERT_TRUE(waits_for_a_child(kivsh));
        ASSERT_EQ(kill(kivsh, SIGHUP), 0);
      }
      add(screen, {"Hangup", "kivsh ended: 129", "icanon echo"});
      EXPECT_TRUE(shows(screen));
    }
    EXPECT_TRUE(ends(running));
    EXPECT_TRUE(ends(stopped));
    kill(running, SIGKILL);
    kill(stopped, SIGKILL);
  }
}

// Ctrl-C while kivsh waits for a command substitution or `wait` gives up the rest of the line,
// with status 130, as bash and dash do: the command the substitution was for never runs.
TEST_F(Terminal, CtrlCWhileKivshWaitsRunsNothingMoreOfTheLine) {
  const struct {
    const char *line, *check;
    Lines checked;
  } cases[] = {
      {"rm -v victim$(sleep 100)", "echo $?; ls victim", {"130", "victim"}},
      {"x=$(sleep 100); echo after=$?", "echo $?", {"130"}},
      // The sleep lets the killed job be collected, so that its notice comes before the prompt.
      {"wait; echo w=$?",
       "echo $?; kill %1; sleep 1",
       {"130", "[1]+  Terminated              sleep 100"}},
  };
  std::ofstream(folder() + "/victim") << "kept\n";
  start_kivsh("", "cd " + sh_word(folder()) + " && ");
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "sleep 100 &"));
  keys({"Enter"});
  ASSERT_GT(shows_started(screen, "[1] "), 0);
  pid_t kivsh = kivsh_pid();
  ASSERT_GT(kivsh, 0) << "no kivsh in the window";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(type_at(screen, c.line));
    keys({"Enter"});
    ASSERT_TRUE(waits_for_a_child(kivsh));
    keys({"C-c"});
    add(screen, {"^C", "kivsh$ "});
    ASSERT_TRUE(type_at(screen, c.check));
    keys({"Enter"});
    add(screen, c.checked);
    add(screen, {"kivsh$ "});
  }
  screen.back() = "kivsh$";
  EXPECT_TRUE(shows(screen));
}

// Ctrl-C stops a loop of builtins as it stops a program, with status 130 and nothing more of the
// line run, as in bash and dash: in kivsh itself, in a subshell kivsh runs itself or forks, in a
// function.
TEST_F(Terminal, CtrlCStopsALoopOfBuiltins) {
  const char *lines[] = {
      "echo started; while :; do :; done; echo no",
      "(echo started; while :; do :; done); echo no",
      "(echo started; /bin/true; while :; do :; done); echo no",
      "f() { echo started; while :; do :; done; }; f; echo no",
  };
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  for (const char *line : lines) {
    SCOPED_TRACE(line);
    ASSERT_TRUE(type_at(screen, line));
    keys({"Enter"});
    add(screen, {"started"});
    ASSERT_TRUE(shows(screen));
    keys({"C-c"});
    add(screen, {"^C", "kivsh$ "});
    ASSERT_TRUE(type_at(screen, "echo $?"));
    keys({"Enter"});
    add(screen, {"130", "kivsh$ "});
  }
  screen.back() = "kivsh$";
  EXPECT_TRUE(shows(screen));
}

// Whether `pid` waits to read the terminal.
bool reads_the_terminal(pid_t pid) {
  for (time_t give_up = time(nullptr) + 20; time(nullptr) <= give_up; usleep(10 * 1000)) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/wchan");
    std::string wchan;
    if (file >> wchan && (wchan.find("tty_read") != std::string::npos || wchan == "wait_woken"))
      return true;
  }
  return false;
}

// Ctrl-C during `read` at the terminal ends it with 130 and drops the rest of the line, a loop
// reading lines with it, as in sh.
TEST_F(Terminal, CtrlCEndsReadAndTheRestOfTheLine) {
  const struct {
    const char *line, *typed;
    Lines shown; // from the typed text to Ctrl-C's prompt
  } cases[] = {
      {"read y; echo not-run", "abc", {"abc^C", "kivsh$ "}},
      {"while read l; do echo got $l; done; echo not-run",
       "one\n",
       {"one", "got one", "^C", "kivsh$ "}},
  };
  start_kivsh();
  pid_t kivsh = kivsh_pid();
  ASSERT_GT(kivsh, 0) << "no kivsh in the window";
  Lines screen = {kLoaded, "kivsh$ "};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(type_at(screen, c.line));
    keys({"Enter"});
    ASSERT_TRUE(reads_the_terminal(kivsh));
    type(c.typed);
    Lines typed = screen;
    add(typed, Lines(c.shown.begin(), c.shown.end() - 2));
    typed.push_back(c.shown.end()[-2].substr(0, c.shown.end()[-2].size() - 2));
    if (typed.back().empty())
      typed.pop_back();
    ASSERT_TRUE(shows(typed));
    ASSERT_TRUE(reads_the_terminal(kivsh));
    keys({"C-c"});
    add(screen, c.shown);
    ASSERT_TRUE(type_at(screen, "echo $? [$y]"));
    keys({"Enter"});
    add(screen, {"130 []", "kivsh$ "});
  }
  screen.back() = "kivsh$";
  EXPECT_TRUE(shows(screen));
}

// With SIGINT trapped, Ctrl-C on a command ends it alone, and on `wait` ends the wait; the trap
// runs once it has ended and the line goes on, as in dash.
TEST_F(Terminal, CtrlCOnACommandRunsTheInterruptTrapAndTheLineGoesOn) {
  start_kivsh();
  pid_t kivsh = kivsh_pid();
  ASSERT_GT(kivsh, 0) << "no kivsh in the window";
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "trap 'echo got-INT' INT"));
  keys({"Enter"});
  add(screen, {"kivsh$ "});
  ASSERT_TRUE(type_at(screen, "sleep 100 &"));
  keys({"Enter"});
  ASSERT_GT(shows_started(screen, "[1] "), 0);
  for (const char *line : {"sleep 30; echo next $?", "wait; echo next $?"}) {
    SCOPED_TRACE(line);
    ASSERT_TRUE(type_at(screen, line));
    keys({"Enter"});
    ASSERT_TRUE(waits_for_a_child(kivsh));
    keys({"C-c"});
    add(screen, {"^Cgot-INT", "next 130", "kivsh$ "});
  }
  ASSERT_TRUE(type_at(screen, "kill %1; wait; echo $?"));
  keys({"Enter"});
  add(screen, {"0", "kivsh$"});
  EXPECT_TRUE(shows(screen));
}

// `wait` returns at once on a stopped job, as in bash: 0 for all, 128 + the stop signal for one
// named, as often as it is asked; the job stays stopped and listed.
TEST_F(Terminal, WaitReturnsAtOnceOnAStoppedJob) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "sleep 100 &"));
  keys({"Enter"});
  ASSERT_GT(shows_started(screen, "[1] "), 0);
  const struct {
    const char *line;
    Lines output;
  } kSteps[] = {
      {"kill -STOP $!; wait; echo $?", {"0", "", "[1]+  Stopped                 sleep 100"}},
      {"wait $!; echo $?; wait $!; echo $?; wait %1; echo $?", {"147", "147", "147"}},
      // The sleep gives the killed job time to be collected, so that its notice always comes before
      // the next prompt, never after it.
      {"jobs; kill -KILL %1; sleep 1",
       {"[1]+  Stopped                 sleep 100", "[1]+  Killed                  sleep 100"}},
  };
  for (const auto &step : kSteps) {
    ASSERT_TRUE(type_at(screen, step.line));
    keys({"Enter"});
    add(screen, step.output);
    add(screen, {"kivsh$ "});
  }
  screen.back() = "kivsh$";
  EXPECT_TRUE(shows(screen));
}

// A long line is edited in place: readline must know how wide the window is, whether it changed
// at the prompt or while a command ran. Ctrl-L clears what tmux rewrapped.
TEST_F(Terminal, WindowSizeIsFollowedAtThePromptAndWhileACommandRuns) {
  start_kivsh();
  ASSERT_TRUE(shows({kLoaded, "kivsh$"}));
  ASSERT_TRUE(resize(20));
  keys({"C-l"});
  ASSERT_TRUE(shows({"kivsh$"}));
  type("echo 1234567890abcdefghijklmnop");
  ASSERT_TRUE(shows({"kivsh$ echo 12345678", "90abcdefghijklmnop"}));
  keys({"C-a", "Right", "Right", "Right", "Right", "Right"});
  type("X");
  ASSERT_TRUE(shows({"kivsh$ echo X1234567", "890abcdefghijklmnop"}));
  keys({"C-e", "C-u", "C-l"});
  type("sh -c 'echo ready; read x'");
  keys({"Enter"});
  ASSERT_TRUE(shows({"kivsh$ sh -c 'echo r", "eady; read x'", "ready"}));
  ASSERT_TRUE(resize(30));
  keys({"Enter"});
  ASSERT_TRUE(shows({"ready", "", "kivsh$"}, true));
  keys({"C-l"});
  ASSERT_TRUE(shows({"kivsh$"}));
  type("echo 1234567890abcdefghijklmnopqrstuvwxyz");
  ASSERT_TRUE(shows({"kivsh$ echo 1234567890abcdefgh", "ijklmnopqrstuvwxyz"}));
  keys({"C-a", "Right", "Right", "Right", "Right", "Right"});
  type("X");
  EXPECT_TRUE(shows({"kivsh$ echo X1234567890abcdefg", "hijklmnopqrstuvwxyz"}));
}

// Each line of a paste runs and is recorded on its own; Ctrl-C on one drops the rest.
TEST_F(Terminal, PastedLinesRunOneByOne) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$"};
  ASSERT_TRUE(shows(screen));
  tmux({"set-buffer", "echo a\necho b"});
  tmux({"paste-buffer", "-p"});
  keys({"Enter"});
  screen = {kLoaded, "kivsh$ echo a", "echo b", "a", "b", "kivsh$"};
  ASSERT_TRUE(shows(screen));
  tmux({"set-buffer", std::string(kSleeper) + "\necho dropped"});
  tmux({"paste-buffer", "-p"});
  keys({"Enter"});
  screen.back() += std::string(" ") + kSleeper;
  add(screen, {"echo dropped", "started"});
  ASSERT_TRUE(shows(screen));
  keys({"C-c"});
  add(screen, {"^C", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "history"));
  keys({"Enter"});
  add(screen,
      {"    echo a", "    echo b", std::string("    ") + kSleeper, "    history", "kivsh$"});
  EXPECT_TRUE(shows(screen));
}

// `kivsh > log` at a terminal: the prompt and the typed text on screen, only output in the log.
// $- says what sh says of a session at a terminal: commands from standard input, job control,
// interactive, and, as bash says, history expansion.
TEST_F(Terminal, OptionLettersShowAnInteractiveSessionWithJobControl) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "echo \"[$-]\""));
  keys({"Enter"});
  add(screen, {"[Hsmi]", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  EXPECT_TRUE(shows(screen));
}

// The errors that end a script, a special builtin's, a read-only variable's and an expansion's,
// leave a session at a terminal running, at the next prompt.
TEST_F(Terminal, ShellErrorsNeverEndAnInteractiveSession) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  const struct {
    const char *line;
    Lines output;
  } kSteps[] = {
      {"set -q", {"kivsh: set: -q: invalid option"}},
      {"readonly r=1; r=2", {"kivsh: r: is read only"}},
      {"shift 5", {"kivsh: shift: can't shift that many"}},
      {"set -u; echo $nosuch", {"kivsh: nosuch: parameter not set"}},
      {"echo alive $?", {"alive 2"}},
  };
  for (const auto &step : kSteps) {
    ASSERT_TRUE(type_at(screen, step.line));
    keys({"Enter"});
    add(screen, step.output);
    add(screen, {"kivsh$ "});
  }
  screen.back() = "kivsh$";
  EXPECT_TRUE(shows(screen));
}

// An expansion's error or a special builtin's at a terminal abandons the rest of the line, as sh's
// do, out of loops and function calls, with status 2; in one process of a pipeline it ends only
// that process.
TEST_F(Terminal, ShellErrorsAbandonTheRestOfTheLine) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  const struct {
    const char *line;
    Lines output;
  } kSteps[] = {
      {"echo ${nosuch?unset}; echo same", {"kivsh: nosuch: unset"}},
      {"echo $((1/0)); echo same", {"kivsh: arithmetic expression: division by zero: \"1/0\""}},
      {"f() { echo ${nosuch?no}; }; for i in 1 2; do f; echo in; done; echo same",
       {"kivsh: nosuch: no"}},
      {"echo alive $?", {"alive 2"}},
      // A special builtin's error is reported and the line goes on, as bash has it at a terminal.
      {"break 0; echo same $?", {"kivsh: break: Illegal number: 0", "same 2"}},
      {"local v; echo same", {"kivsh: local: not in a function", "same"}},
      {"echo ${nosuch?unset} | cat; echo same $?", {"kivsh: nosuch: unset", "same 0"}},
      {"command set -o nosuch; echo same", {"kivsh: set: nosuch: invalid option name", "same"}},
  };
  for (const auto &step : kSteps) {
    ASSERT_TRUE(type_at(screen, step.line));
    keys({"Enter"});
    add(screen, step.output);
    add(screen, {"kivsh$ "});
  }
  screen.back() = "kivsh$";
  EXPECT_TRUE(shows(screen));
}

TEST_F(Terminal, PromptAndEditingGoToStandardError) {
  std::string log = folder() + "/log";
  start_kivsh(" > " + log);
  Lines screen = {"kivsh$ "};
  ASSERT_TRUE(type_at(screen, "echo logged"));
  keys({"Enter"});
  add(screen, {"kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  ASSERT_TRUE(shows(screen));
  std::ifstream file(log);
  std::string logged((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(logged, std::string(kLoaded) + "\nlogged\n");
}

// The first word completes from the builtins and the programs on PATH, later words and words
// with a '/' from the file names.
TEST_F(Terminal, TabCompletesCommandsFirstThenFileNames) {
  std::string bin = folder() + "/bin", work = folder() + "/work";
  for (const std::string &dir : {bin, work, bin + "/exdir", work + "/beta-dir"})
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(symlink("/bin/echo", (bin + "/echo").c_str()), 0);
  for (const auto &[file, mode] : {std::pair<std::string, mode_t>{bin + "/extra-tool", 0700},
                                   {bin + "/notes", 0600},
                                   {work + "/alpha-file", 0600}}) {
    std::ofstream(file) << "#!/bin/sh\n";
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
  }
  start_kivsh("", "cd " + sh_word(work) + " && PATH=" + sh_word(bin) + " ");
  Lines screen = {kLoaded, "kivsh$"};
  ASSERT_TRUE(shows(screen));
  type("ech");
  keys({"Tab"});
  type("be");
  keys({"Tab", "Enter"});
  screen = {kLoaded, "kivsh$ echo beta-dir/", "beta-dir/", "kivsh$"};
  ASSERT_TRUE(shows(screen));
  type("ex");
  keys({"Tab", "Tab"});
  screen.back() += " ex";
  add(screen, {"exec        exit        export      extra-tool", "kivsh$ ex"});
  ASSERT_TRUE(shows(screen));
  keys({"C-u"});
  type("no");
  keys({"Tab", "C-a"});
  type("echo ");
  keys({"Enter"});
  screen.back() = "kivsh$ echo no";
  add(screen, {"no", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  type("./al");
  keys({"Tab", "C-a"});
  type("echo ");
  keys({"Enter"});
  screen.back() = "kivsh$ echo ./alpha-file";
  add(screen, {"./alpha-file", "kivsh$"});
  EXPECT_TRUE(shows(screen));
}

// A folder for PATH holding the programs cmd001 to cmd`count`.
std::string folder_of_programs(const std::string &folder, int count) {
  std::string bin = folder + "/bin";
  if (mkdir(bin.c_str(), 0700) != 0)
    return "";
  for (int n = 1; n <= count; n++) {
    char name[16];
    snprintf(name, sizeof name, "/cmd%03d", n);
    std::ofstream(bin + name) << "#!/bin/sh\n";
    chmod((bin + name).c_str(), 0700);
  }
  return bin;
}

// The rows in which readline lists the programs cmd`first` to cmd`last`, `per_row` to a row (nine
// in 80 columns), in order down the columns.
Lines listing(int first, int last, int per_row = 9) {
  int count = last - first + 1, rows = (count + per_row - 1) / per_row;
  Lines listed;
  for (int row = 0; row < rows; row++) {
    std::string line;
    for (int n = first + row; n <= last; n += rows) {
      char name[16];
      snprintf(name, sizeof name, "cmd%03d", n);
      line += (line.empty() ? "" : "  ") + std::string(name);
    }
    listed.push_back(line);
  }
  return listed;
}

// `lines` from the `from`th (counted from 1) to the `to`th.
Lines rows_between(const Lines &lines, size_t from, size_t to) {
  return Lines(lines.begin() + from - 1, lines.begin() + to);
}

Lines joined(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines &part : parts)
    add(all, part);
  return all;
}

// Tab Tab over many matches asks first and then shows them a screen at a time, answered with the
// keys bash's readline takes: y, Y or space for all, n or Delete for none; at --More-- space or y
// for the next screen, Enter for one more line, q or n to stop. Ctrl-C at either ends the listing
// and drops the line, as at the prompt. The screens are bash's.
TEST_F(Terminal, TabTabOverManyMatchesAsksFirstAndShowsAScreenAtATime) {
  std::string bin = folder_of_programs(folder(), 250);
  ASSERT_FALSE(bin.empty());
  start_kivsh("", "PATH=" + sh_word(bin) + " ");
  ASSERT_TRUE(shows({kLoaded, "kivsh$"}));
  const Lines all = listing(1, 250), hundreds = listing(100, 199), below_100 = listing(1, 99);
  const char kAll[] = "Display all 250 possibilities? (y or n)",
             kHundreds[] = "Display all 100 possibilities? (y or n)";
  const struct {
    int rows;
    const char *typed;
    std::vector<std::string> keys;
    Lines shown;
  } kCases[] = {
      {24, "cmd0", {"Tab", "Tab"}, joined({{"kivsh$ cmd0"}, below_100, {"kivsh$ cmd0"}})},
      {24, "cmd1", {"Tab", "Tab", "x", "n"}, {"kivsh$ cmd1", kHundreds, "kivsh$ cmd1"}},
      {24, "cmd1", {"Tab", "Tab", "BSpace"}, {"kivsh$ cmd1", kHundreds, "kivsh$ cmd1"}},
      {24,
       "cmd1",
       {"Tab", "Tab", "y"},
       joined({{"kivsh$ cmd1", kHundreds}, hundreds, {"kivsh$ cmd1"}})},
      {24, "cmd", {"Tab", "Tab", "Space"}, joined({rows_between(all, 1, 23), {"--More--"}})},
      {24,
       "cmd",
       {"Tab", "Tab", "Y", "x", "Space"},
       joined({rows_between(all, 6, 28), {"kivsh$ cmd"}})},
      {24, "cmd", {"Tab", "Tab", "y", "Enter"}, joined({rows_between(all, 2, 24), {"--More--"}})},
      {24, "cmd", {"Tab", "Tab", "y", "q"}, joined({rows_between(all, 1, 23), {"kivsh$ cmd"}})},
      {24,
       "cmd",
       {"Tab", "Tab", "y", "C-c"},
       joined({rows_between(all, 2, 23), {"--More--^C", "kivsh$"}})},
      {24, "cmd", {"Tab", "Tab", "C-c"}, {"kivsh$ cmd", std::string(kAll) + "^C", "kivsh$"}},
      {10, "cmd1", {"Tab", "Tab", "y"}, joined({rows_between(hundreds, 1, 9), {"--More--"}})},
      {10,
       "cmd1",
       {"Tab", "Tab", "y", "Enter", "y"},
       joined({rows_between(hundreds, 4, 12), {"kivsh$ cmd1"}})},
      {10,
       "cmd1",
       {"Tab", "Tab", "y", "n"},
       joined({rows_between(hundreds, 1, 9), {"kivsh$ cmd1"}})},
  };
  int rows = 24;
  for (const auto &c : kCases) {
    if (c.rows != rows) {
      rows = c.rows;
      ASSERT_TRUE(resize(80, rows));
    }
    keys({"C-l"}); // each case on a clear window
    ASSERT_TRUE(shows({"kivsh$"}));
    type(c.typed);
    keys(c.keys);
    std::string keyed;
    for (const std::string &key : c.keys)
      keyed += " " + key;
    EXPECT_TRUE(shows(c.shown)) << c.rows << " rows: " << c.typed << keyed;
    keys({"q", "C-u"}); // ends a listing left at --More--, then the line
  }
}

// A hangup at the question or at --More-- ends kivsh as at the prompt, the terminal given back.
TEST_F(Terminal, HangupWhileMatchesAreListedEndsKivsh) {
  std::string bin = folder_of_programs(folder(), 250);
  ASSERT_FALSE(bin.empty());
  const struct {
    std::vector<std::string> keys;
    const char *waiting;
  } kCases[] = {
      {{"Tab", "Tab"}, "Display all 250 possibilities? (y or n)"},
      {{"Tab", "Tab", "y"}, "--More--"},
  };
  for (const auto &c : kCases) {
    start_kivsh("", "PATH=" + sh_word(bin) + " ");
    Lines screen = {kLoaded, "kivsh$ "};
    ASSERT_TRUE(type_at(screen, "cmd"));
    keys(c.keys);
    ASSERT_TRUE(shows({c.waiting}, true));
    pid_t kivsh = kivsh_pid();
    ASSERT_GT(kivsh, 0) << "no kivsh in the window";
    ASSERT_EQ(kill(kivsh, SIGHUP), 0);
    EXPECT_TRUE(shows({c.waiting, "Hangup", "kivsh ended: 129", "icanon echo"}, true)) << c.waiting;
  }
}

// A window resized at the question has the matches listed for its new width.
TEST_F(Terminal, TabTabListsForTheWidthOfAWindowResizedAtTheQuestion) {
  std::string bin = folder_of_programs(folder(), 250);
  ASSERT_FALSE(bin.empty());
  start_kivsh("", "PATH=" + sh_word(bin) + " ");
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "cmd1"));
  keys({"Tab", "Tab"});
  add(screen, {"Display all 100 possibilities? (y or n)"});
  ASSERT_TRUE(shows(screen));
  ASSERT_TRUE(resize(60));
  keys({"y"});
  EXPECT_TRUE(shows(joined({screen, listing(100, 199, 7), {"kivsh$ cmd1"}})));
}

// The listing follows the inputrc's completion-query-items and page-completions.
TEST_F(Terminal, TabTabListingFollowsTheInputrc) {
  std::string bin = folder_of_programs(folder(), 250), inputrc = folder() + "/inputrc";
  ASSERT_FALSE(bin.empty());
  std::ofstream(inputrc) << "set completion-query-items 99\nset page-completions off\n";
  start_kivsh("", "PATH=" + sh_word(bin) + " ", {"INPUTRC=" + inputrc});
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "cmd0"));
  keys({"Tab", "Tab", "n"});
  add(screen, {"Display all 99 possibilities? (y or n)", "kivsh$ cmd0"});
  ASSERT_TRUE(shows(screen));
  keys({"C-u", "C-l"});
  ASSERT_TRUE(shows({"kivsh$"}));
  type("cmd");
  keys({"Tab", "Tab", "y"});
  EXPECT_TRUE(shows(joined({rows_between(listing(1, 250), 6, 28), {"kivsh$ cmd"}})));
}

// A completed file name goes in as the shell reads it back: quoted where it must be, inside a
// quote the user opened (closed before a folder's slash, as bash does), also in a folder whose
// name is quoted, and with the ~/ or $NAME/ typed before it kept as typed.
TEST_F(Terminal, TabInsertsFileNamesQuotedAsTheShellReadsThemBack) {
  std::string work = folder() + "/work";
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  std::ofstream(work + "/sp ace.txt") << "spaced\n";
  std::ofstream(work + "/it's.txt") << "quoted\n";
  std::ofstream(work + "/wow!x.txt") << "bang\n";
  ASSERT_EQ(mkdir((work + "/my dir").c_str(), 0700), 0);
  std::ofstream(work + "/my dir/inside.txt") << "inside\n";
  start_kivsh("",
              "cd " + sh_word(work) + " && HOME=" + sh_word(work) + " DIR=" + sh_word(work) + " ");
  Lines screen = {kLoaded, "kivsh$"};
  const struct {
    const char *typed;
    const char *line;
    const char *output;
  } kCompletions[] = {
      {"cat sp", "cat sp\\ ace.txt", "spaced"},
      {"cat it", "cat it\\'s.txt", "quoted"},
      {"cat 'it", "cat 'it'\\''s.txt'", "quoted"},
      {"cat ~/sp", "cat ~/sp\\ ace.txt", "spaced"},
      {"cat $DIR/it", "cat $DIR/it\\'s.txt", "quoted"},
      {"cat my\\ dir/in", "cat my\\ dir/inside.txt", "inside"},
      {"cat \"my dir\"/in", "cat my\\ dir/inside.txt", "inside"},
      {"cat \"my dir/in", "cat \"my dir/inside.txt\"", "inside"},
      {"cat 'my", "cat 'my dir'/", "cat: 'my dir/': Is a directory"},
      {"cat \"my", "cat \"my dir\"/", "cat: 'my dir/': Is a directory"},
      {"cat wo", "cat wow\\!x.txt", "bang"},
      {"cat \"wo", "cat \"wow\"\\!\"x.txt\"", "bang"},
      {"cat 'wo", "cat 'wow!x.txt'", "bang"},
  };
  for (const auto &c : kCompletions) {
    ASSERT_TRUE(shows(screen));
    type(c.typed);
    keys({"Tab", "Enter"});
    screen.back() = std::string("kivsh$ ") + c.line;
    add(screen, {c.output, "kivsh$"});
    EXPECT_TRUE(shows(screen)) << c.typed;
    keys({"C-l"}); // a clear window for the next case: all of them would not fit
    screen = {"kivsh$"};
  }
}

// A script at a terminal, from a pipe or a file: when Ctrl-C kills the command kivsh waits for,
// the rest of the script does not run and kivsh ends as killed by SIGINT, as sh does. Started with
// SIGINT ignored (in the background of a shell without job control), kivsh and its commands
// outlive Ctrl-C and the script runs to its end.
TEST(ScriptAtATerminal, CtrlCEndsTheScriptUnlessSigintCameIgnored) {
  const struct {
    const char *name, *first_line;
    bool from_file, sigint_ignored;
    const char *screen;
  } cases[] = {
      {"from a pipe", "sh -c \"echo started; exec sleep 30\"", false, false, "started\r\n^C"},
      {"from a file", "sh -c \"echo started; exec sleep 30\"", true, false, "started\r\n^C"},
      {"SIGINT ignored at entry", "sh -c \"echo started; sleep 1; echo survived\"", false, true,
       "started\r\n^Csurvived\r\nsecond-ran\r\nthird-ran\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string lines = std::string(c.first_line) + "\necho second-ran\nsleep 4\necho third-ran\n";
    Sandbox sandbox;
    std::vector<std::string> environment = sandbox.environment();
    std::vector<char *> envp = exec_vector(environment);
    int script[2];
    ASSERT_EQ(pipe(script), 0);
    if (c.from_file) {
      close(script[0]);
      std::string file = sandbox.path() + "/script";
      ASSERT_GE(script[0] = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600), 0);
      ASSERT_EQ(pwrite(script[0], lines.data(), lines.size(), 0),
                static_cast<ssize_t>(lines.size()));
      unlink(file.c_str());
    }
    int master;
    struct winsize size = {24, 80, 0, 0};
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(script[0], STDIN_FILENO);
      close(script[0]);
      close(script[1]);
      signal(SIGINT, c.sigint_ignored ? SIG_IGN : SIG_DFL); // whatever this test came with
      execle(KIVSH, KIVSH, static_cast<char *>(nullptr), envp.data());
      _exit(127);
    }
    close(script[0]);
    if (!c.from_file) {
      ASSERT_EQ(write(script[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    }
    close(script[1]);

    std::string shown;
    time_t give_up = time(nullptr) + 20;
    bool typed = false;
    for (;;) {
      if (!typed && shown.find("started\r\n") != std::string::npos) {
        ASSERT_EQ(write(master, "\x03", 1), 1);
        typed = true;
      }
      struct pollfd fd = {master, POLLIN, 0};
      if (time(nullptr) > give_up || poll(&fd, 1, 1000) < 0) {
        kill(child, SIGKILL);
        break;
      }
      char buffer[4096];
      ssize_t got = fd.revents ? read(master, buffer, sizeof buffer) : 0;
      if (got < 0)
        break; // the terminal's last user has gone
      shown.append(buffer, got);
    }
    close(master);
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.sigint_ignored)
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(shown, c.screen);
    EXPECT_EQ(sandbox.home_contents(), Lines{}) << "what kivsh left in HOME";
  }
}

// The lines of `text`, each without its newline.
Lines lines_of(const std::string &text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

Lines lines_of_file(const std::string &path) {
  return lines_of(read_file(path));
}

// The tab-separated fields of a record's line.
Lines fields_of(const std::string &line) {
  Lines fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');)
    fields.push_back(field);
  return fields;
}

// The commands the history file's lines hold: an older line's text, or a record's last field with
// its escapes undone; end records hold none.
Lines commands_of(const Lines &lines) {
  Lines commands;
  for (const std::string &line : lines) {
    if (line.rfind("#\\1\tend\t", 0) == 0)
      continue;
    if (line.rfind("#\\1\tcmd\t", 0) != 0) {
      commands.push_back(line);
      continue;
    }
    Lines fields = fields_of(line);
    std::string text = fields.size() == 7 ? fields[6] : "", command;
    for (size_t i = 0; i < text.size(); i++) {
      char c = text[i];
      if (c == '\\' && i + 1 < text.size())
        c = text[++i] == 'n' ? '\n' : text[i] == 't' ? '\t' : text[i];
      command += c;
    }
    commands.push_back(command);
  }
  return commands;
}

Lines commands_of_file(const std::string &path) {
  return commands_of(lines_of_file(path));
}

// A second session starts with the first one's entries: the listing shows them, Up recalls them,
// and the file holds every session's entries in the order they ran.
TEST_F(Terminal, NextSessionListsAndRecallsTheEntriesOfTheLastOne) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "echo one"));
  keys({"Enter"});
  add(screen, {"one", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "echo two"));
  keys({"Enter"});
  add(screen, {"two", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  ASSERT_TRUE(shows(screen));

  start_kivsh();
  screen = {kLoaded, "kivsh$"};
  ASSERT_TRUE(shows(screen));
  keys({"Up", "Up", "Enter"});
  screen = {kLoaded, "kivsh$ echo one", "one", "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "history"));
  keys({"Enter"});
  add(screen, {"    echo one", "    echo two", "    echo one", "    history", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  ASSERT_TRUE(shows(screen));
  EXPECT_EQ(commands_of_file(folder() + "/kivsh_history"),
            (Lines{"echo one", "echo two", "echo one", "history"}));
}

// A command left unfinished at the end of a line continues on the next at PS2's prompt; it runs,
// is offered to the plugin and recorded once, whole, and the next session lists and recalls it
// whole. Ctrl-C at PS2 abandons the whole command.
TEST_F(Terminal, UnfinishedCommandContinuesAtPs2AndIsRecordedWhole) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "for i in a b; do"));
  keys({"Enter"});
  add(screen, {"> "});
  ASSERT_TRUE(type_at(screen, "echo $i"));
  keys({"Enter"});
  add(screen, {"> "});
  ASSERT_TRUE(type_at(screen, "done"));
  keys({"Enter"});
  add(screen, {"a", "b", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "echo x |"));
  keys({"Enter"});
  add(screen, {"> "});
  keys({"C-c"});
  screen.back() += "^C";
  add(screen, {"kivsh$ "});
  ASSERT_TRUE(type_at(screen, "history"));
  keys({"Enter"});
  add(screen, {"    for i in a b; do", "echo $i", "done", "    history", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  ASSERT_TRUE(shows(screen));
  EXPECT_EQ(commands_of_file(folder() + "/kivsh_history"),
            (Lines{"for i in a b; do\necho $i\ndone", "history"}));
  Lines records = lines_of_file(folder() + "/kivsh_history");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(fields_of(records[0]).back(), "for i in a b; do\\necho $i\\ndone") << "one line";

  start_kivsh();
  screen = {kLoaded, "kivsh$"};
  ASSERT_TRUE(shows(screen));
  keys({"Up", "Up", "Enter"});
  screen = {kLoaded, "kivsh$ for i in a b; do", "echo $i", "done", "a", "b", "kivsh$"};
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  EXPECT_TRUE(shows(screen));
}

// A recalled line edited and left for another is not what the history keeps: neither the
// listing, nor Up, nor the file show the edit.
TEST_F(Terminal, EditedRecalledLineThatDidNotRunIsNotRecorded) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "echo two"));
  keys({"Enter"});
  add(screen, {"two", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"Up"});
  type(" EDITED");
  screen.back() = "kivsh$ echo two EDITED";
  ASSERT_TRUE(shows(screen));
  keys({"Down"});
  screen.back() = "kivsh$ ";
  ASSERT_TRUE(type_at(screen, "echo three"));
  keys({"Enter"});
  add(screen, {"three", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "history"));
  keys({"Enter"});
  add(screen, {"    echo two", "    echo three", "    history", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"Up", "Up", "Up"});
  screen.back() = "kivsh$ echo two";
  ASSERT_TRUE(shows(screen));
  keys({"C-u", "C-d"});
  screen.back() = "kivsh$";
  add(screen, {"kivsh ended: 0", "icanon echo"});
  ASSERT_TRUE(shows(screen));
  EXPECT_EQ(commands_of_file(folder() + "/kivsh_history"),
            (Lines{"echo two", "echo three", "history"}));
}

// A line with history references is shown expanded, on a line of its own, then runs; the
// expanded line is what the list, Up and the file keep. Single quotes keep a `!` as typed.
TEST_F(Terminal, HistoryReferencesAreShownExpandedThenRunAndRecorded) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "echo one two"));
  keys({"Enter"});
  add(screen, {"one two", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "echo !$ !^"));
  keys({"Enter"});
  add(screen, {"echo two one", "two one", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "^two^2"));
  keys({"Enter"});
  add(screen, {"echo 2 one", "2 one", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "echo '!!' x!-3:0"));
  keys({"Enter"});
  add(screen, {"echo '!!' xecho", "!! xecho", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "history"));
  keys({"Enter"});
  add(screen, {"    echo one two", "    echo two one", "    echo 2 one", "    echo '!!' xecho",
               "    history", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"Up", "Up"});
  screen.back() = "kivsh$ echo '!!' xecho";
  ASSERT_TRUE(shows(screen));
  keys({"C-u", "C-d"});
  screen.back() = "kivsh$";
  add(screen, {"kivsh ended: 0", "icanon echo"});
  ASSERT_TRUE(shows(screen));
  EXPECT_EQ(commands_of_file(folder() + "/kivsh_history"),
            (Lines{"echo one two", "echo two one", "echo 2 one", "echo '!!' xecho", "history"}));
}

// A reference to no entry is reported as bash reports it: nothing of its line runs, the line is
// not recorded, and a command it was continuing goes on. `:p` shows the line without running it.
TEST_F(Terminal, EventNotFoundRunsNothingOfTheLineAndIsNotRecorded) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "echo one"));
  keys({"Enter"});
  add(screen, {"one", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "echo ran; echo !nope"));
  keys({"Enter"});
  add(screen, {"kivsh: !nope: event not found", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "!!:s/one/two/:p"));
  keys({"Enter"});
  add(screen, {"echo two", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "echo \"a"));
  keys({"Enter"});
  add(screen, {"> "});
  ASSERT_TRUE(type_at(screen, "!nope"));
  keys({"Enter"});
  add(screen, {"kivsh: !nope: event not found", "> "});
  ASSERT_TRUE(type_at(screen, "b\""));
  keys({"Enter"});
  add(screen, {"a", "b", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "history"));
  keys({"Enter"});
  add(screen, {"    echo one", "    echo \"a", "b\"", "    history", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  EXPECT_TRUE(shows(screen));
}

// set +H, or +H on the command line, leaves references as typed; set -o histexpand turns
// expansion back on.
TEST_F(Terminal, SetPlusHTurnsHistoryExpansionOff) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "set +H"));
  keys({"Enter"});
  add(screen, {"kivsh$ "});
  ASSERT_TRUE(type_at(screen, "echo !! \"[$-]\""));
  keys({"Enter"});
  add(screen, {"!! [smi]", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "set -o histexpand"));
  keys({"Enter"});
  add(screen, {"kivsh$ "});
  ASSERT_TRUE(type_at(screen, "!-2"));
  keys({"Enter"});
  add(screen, {"echo !! \"[$-]\"", "!! [Hsmi]", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  ASSERT_TRUE(shows(screen));

  start_kivsh(" +H");
  screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "echo !!"));
  keys({"Enter"});
  add(screen, {"!!", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  EXPECT_TRUE(shows(screen));
}

// A line typed at the prompt, and what the window shows after it before the next prompt.
struct Typed {
  const char *line;
  Lines shows;
};

// A line that goes on with a here-document's body is never expanded, whatever its delimiter; one
// that goes on with a quoted stretch is expanded from inside it, as bash has it: a `!` in single
// quotes stays, one in double quotes is a reference.
TEST_F(Terminal, LinesOfABodyOrAQuoteAreExpandedAsTheCommandGoesOn) {
  start_kivsh("", "cd " + sh_word(folder()) + " && ");
  const Typed bodies[] = {
      {"echo one", {"one", "kivsh$ "}},
      {"cat <<'E' > gen.sh", {"> "}},
      {"#!/bin/sh", {"> "}},
      {"echo \"done!\" wow!this", {"> "}},
      {"E", {"kivsh$ "}},
      {"cat gen.sh", {"#!/bin/sh", "echo \"done!\" wow!this", "kivsh$ "}},
      {"cat <<E", {"> "}},
      {"in doc !!", {"> "}},
      {"E", {"in doc !!", "kivsh$ "}},
      {"if true; then", {"> "}},
      {"cat <<E", {"> "}},
      {"x!!", {"> "}},
      {"E", {"> "}},
      {"fi", {"x!!", "kivsh$ "}},
  };
  const Typed quotes[] = {
      {"echo 'a", {"> "}},
      {"b!x'", {"a", "b!x", "kivsh$ "}},
      {"echo \"a", {"> "}},
      {"b!-1:0\"", {"becho\"", "a", "becho", "kivsh$ "}},
  };
  Lines screen = {kLoaded, "kivsh$ "};
  for (const Typed &t : bodies) {
    ASSERT_TRUE(type_at(screen, t.line));
    keys({"Enter"});
    add(screen, t.shows);
  }
  keys({"C-l"}); // the window holds no more
  screen = {"kivsh$ "};
  for (const Typed &t : quotes) {
    ASSERT_TRUE(type_at(screen, t.line));
    keys({"Enter"});
    add(screen, t.shows);
  }
  screen.back() = "kivsh$";
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  EXPECT_TRUE(shows(screen));
}

// Ctrl-D in a here-document's body ends the body there: the command runs after a warning, and the
// session goes on, as in bash. In an open compound command it ends the session, as there.
TEST_F(Terminal, CtrlDInABodyRunsTheCommandAndTheSessionGoesOn) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "echo one"));
  keys({"Enter"});
  add(screen, {"one", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "cat <<E"));
  keys({"Enter"});
  add(screen, {"> "});
  ASSERT_TRUE(type_at(screen, "body"));
  keys({"Enter"});
  add(screen, {">"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh: warning: here-document at line 2 delimited by end-of-file (wanted `E')",
               "body", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "if true; then"));
  keys({"Enter"});
  add(screen, {">"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh: syntax error: end of file unexpected (expecting `fi')", "kivsh ended: 2",
               "icanon echo"});
  EXPECT_TRUE(shows(screen));
}

// fc -l lists the entries before its own, numbered; -n leaves the numbers out, -r reverses the
// order; offsets count back from the entry before fc, and a text names the newest that begins so.
TEST_F(Terminal, FcListsTheEntriesBeforeItsOwnNumbered) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  const Typed typed[] = {
      {"echo one", {"one"}},
      {"echo two", {"two"}},
      {"fc -l", {"1       echo one", "2       echo two"}},
      {"fc -lnr", {"        fc -l", "        echo two", "        echo one"}},
      {"fc -l -2 -1", {"3       fc -l", "4       fc -lnr"}},
      {"fc -l ech 3", {"2       echo two", "3       fc -l"}},
      {"fc -l nosuch", {"kivsh: fc: no command found"}},
  };
  for (const Typed &t : typed) {
    ASSERT_TRUE(type_at(screen, t.line));
    keys({"Enter"});
    add(screen, t.shows);
    add(screen, {"kivsh$ "});
  }
  screen.back() = "kivsh$";
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 1", "icanon echo"});
  EXPECT_TRUE(shows(screen));
}

// fc -s runs an entry again, OLD replaced by NEW, shown first; the list then holds it in place of
// the fc line, and Up recalls it, while the file keeps both. An fc -s that names no entry stays.
TEST_F(Terminal, FcSRunsAnEntryAgainInPlaceOfItsOwnLine) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  const Typed typed[] = {
      {"echo one", {"one"}},
      {"fc -s one=1 1", {"echo 1", "1"}},
      {"fc -s nosuch", {"kivsh: fc: no command found"}},
      {"fc -s 9", {"kivsh: fc: no such entry in the history list"}},
      {"history", {"    echo one", "    echo 1", "    fc -s nosuch", "    fc -s 9", "    history"}},
  };
  for (const Typed &t : typed) {
    ASSERT_TRUE(type_at(screen, t.line));
    keys({"Enter"});
    add(screen, t.shows);
    add(screen, {"kivsh$ "});
  }
  keys({"Up", "Up", "Up", "Up", "Enter"});
  screen.back() += "echo 1";
  add(screen, {"1", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  ASSERT_TRUE(shows(screen));
  EXPECT_EQ(commands_of_file(folder() + "/kivsh_history"),
            (Lines{"echo one", "fc -s one=1 1", "echo 1", "fc -s nosuch", "fc -s 9", "history",
                   "echo 1"}));
}

// fc puts the entries in a file of the user's own, which FCEDIT (or -e, a command line) edits,
// and runs what the editor leaves there, each command shown first and recorded in place of the fc
// line. An editor that fails runs nothing and leaves no fc line either. The file is gone after.
TEST_F(Terminal, FcEditsEntriesInFceditAndRunsWhatTheEditorLeaves) {
  std::string editor = folder() + "/edit", temporary = folder() + "/tmp";
  std::ofstream(editor) << "#!/bin/sh\nstat -c %a \"$1\"\nsed -i 's/one/ONE/' \"$1\"\n";
  ASSERT_EQ(chmod(editor.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
  start_kivsh("", "", {"FCEDIT=" + editor, "TMPDIR=" + temporary});
  Lines screen = {kLoaded, "kivsh$ "};
  const Typed typed[] = {
      {"echo one", {"one"}},
      {"fc", {"600", "echo ONE", "ONE"}},
      {"fc -e false", {}},
      {"echo $?", {"1"}},
      {"fc -e 'sed -i s/ONE/1/' -2", {"echo 1", "1"}},
      {"history", {"    echo one", "    echo ONE", "    echo $?", "    echo 1", "    history"}},
  };
  for (const Typed &t : typed) {
    ASSERT_TRUE(type_at(screen, t.line));
    keys({"Enter"});
    add(screen, t.shows);
    add(screen, {"kivsh$ "});
  }
  screen.back() = "kivsh$";
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  ASSERT_TRUE(shows(screen));
  EXPECT_EQ(commands_of_file(folder() + "/kivsh_history"),
            (Lines{"echo one", "fc", "echo ONE", "fc -e false", "echo $?",
                   "fc -e 'sed -i s/ONE/1/' -2", "echo 1", "history"}));
  EXPECT_EQ(output_of({"/bin/ls", "-A", temporary}, sandbox_.environment()), "");
}

// Ctrl-C on a command fc runs ends it and the rest of the line, as it does for a command typed.
TEST_F(Terminal, CtrlCOnACommandFcRunsEndsTheRestOfTheLine) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "echo one"));
  keys({"Enter"});
  add(screen, {"one", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "fc -s 'one=one; sleep 100; echo two'; echo line"));
  keys({"Enter"});
  add(screen, {"echo one; sleep 100; echo two", "one"});
  ASSERT_TRUE(shows(screen));
  pid_t kivsh = kivsh_pid();
  ASSERT_GT(kivsh, 0) << "no kivsh in the window";
  ASSERT_TRUE(waits_for_a_child(kivsh));
  keys({"C-c"});
  add(screen, {"^C", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "echo $?"));
  keys({"Enter"});
  add(screen, {"130", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  EXPECT_TRUE(shows(screen));
}

// Each entry is in the file before its command runs: a session killed outright loses nothing.
TEST_F(Terminal, SessionKilledWithSigkillLosesNoEntry) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  for (const char *word : {"one", "two", "three"}) {
    ASSERT_TRUE(type_at(screen, std::string("echo ") + word));
    keys({"Enter"});
    add(screen, {word, "kivsh$ "});
  }
  ASSERT_TRUE(type_at(screen, "echo typed"));
  pid_t kivsh = kivsh_pid();
  ASSERT_GT(kivsh, 0) << "no kivsh in the window";
  ASSERT_EQ(kill(kivsh, SIGKILL), 0);
  // As with any shell killed outright, the terminal keeps the settings of the prompt.
  screen.back() += "Killed";
  add(screen, {"kivsh ended: 137", "-icanon -echo noflsh"});
  ASSERT_TRUE(shows(screen));
  EXPECT_EQ(commands_of_file(folder() + "/kivsh_history"),
            (Lines{"echo one", "echo two", "echo three"}));
}

// Each command is recorded with its start, host and folder, and its end with the status and how
// long it ran, naming it by an id of its own.
TEST_F(Terminal, CommandsAreRecordedWithFolderStatusAndDuration) {
  ASSERT_EQ(mkdir((folder() + "/sub").c_str(), 0700), 0);
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  long long before = now.tv_sec * 1000LL + now.tv_nsec / 1000000;
  start_kivsh("", "cd " + sh_word(folder()) + " && ");
  Lines screen = {kLoaded, "kivsh$ "};
  for (const char *line : {"false", "cd sub", "sleep 0.3"}) {
    ASSERT_TRUE(type_at(screen, line));
    keys({"Enter"});
    add(screen, {"kivsh$ "});
  }
  screen.back() = "kivsh$";
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  ASSERT_TRUE(shows(screen));
  clock_gettime(CLOCK_REALTIME, &now);
  long long after = now.tv_sec * 1000LL + now.tv_nsec / 1000000;
  char host[256] = "";
  gethostname(host, sizeof host - 1);

  Lines lines = lines_of_file(folder() + "/kivsh_history");
  ASSERT_EQ(lines.size(), 6u);
  const struct {
    const char *text, *folder;
    const char *status;
    long long least_ms;
  } commands[] = {{"false", "", "1", 0}, {"cd sub", "", "0", 0}, {"sleep 0.3", "/sub", "0", 300}};
  Lines ids;
  for (size_t i = 0; i < 3; i++) {
    SCOPED_TRACE(commands[i].text);
    Lines start = fields_of(lines[2 * i]), end = fields_of(lines[2 * i + 1]);
    ASSERT_EQ(start.size(), 7u) << lines[2 * i];
    ASSERT_EQ(end.size(), 5u) << lines[2 * i + 1];
    EXPECT_EQ(start[0] + start[1], "#\\1cmd");
    long long started = atoll(start[3].c_str());
    EXPECT_TRUE(started >= before && started <= after) << start[3];
    EXPECT_EQ(start[4], host);
    EXPECT_EQ(start[5], folder() + commands[i].folder);
    EXPECT_EQ(start[6], commands[i].text);
    EXPECT_EQ(end[0] + end[1], "#\\1end");
    EXPECT_EQ(end[2], start[2]) << "the end names its command";
    EXPECT_EQ(end[3], commands[i].status);
    EXPECT_GE(atoll(end[4].c_str()), commands[i].least_ms);
    EXPECT_LT(atoll(end[4].c_str()), commands[i].least_ms + 5000);
    ids.push_back(start[2]);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "ids repeat";
}

// A history file named relative to the folder kivsh starts in stays that file after a cd.
TEST_F(Terminal, RelativeHistoryFileStaysTheSameAfterCd) {
  ASSERT_EQ(mkdir((folder() + "/sub").c_str(), 0700), 0);
  start_kivsh("", "cd " + sh_word(folder()) + " && KIVSH_HISTFILE=relative ");
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "cd sub"));
  keys({"Enter"});
  add(screen, {"kivsh$ "});
  ASSERT_TRUE(type_at(screen, "echo after"));
  keys({"Enter"});
  add(screen, {"after", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  EXPECT_EQ(commands_of_file(folder() + "/relative"), (Lines{"cd sub", "echo after"}));
  EXPECT_NE(access((folder() + "/sub/relative").c_str(), F_OK), 0);
}

// Descriptors 3 to 9 are the user's: closing or replacing them at the prompt leaves kivsh's own,
// the history file among them, as they were.
TEST_F(Terminal, RedirectionsOnDescriptorsThreeToNineLeaveTheHistoryAlone) {
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$ "};
  for (const char *line : {"exec 3>&-", "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-",
                           "exec 3</dev/null 4</dev/null 5</dev/null 9</dev/null"}) {
    ASSERT_TRUE(type_at(screen, line));
    keys({"Enter"});
    add(screen, {"kivsh$ "});
  }
  ASSERT_TRUE(type_at(screen, "echo after"));
  keys({"Enter"});
  add(screen, {"after", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  EXPECT_EQ(commands_of_file(folder() + "/kivsh_history"),
            (Lines{"exec 3>&-", "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-",
                   "exec 3</dev/null 4</dev/null 5</dev/null 9</dev/null", "echo after"}));
}

// Without KIVSH_HISTFILE the history lives in the state folder, which only its owner may enter.
TEST_F(Terminal, DefaultHistoryFileIsInTheStateFolderAndPrivate) {
  std::string folder_path = folder() + "/state/kivsh";
  start_kivsh("", "unset KIVSH_HISTFILE; ");
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "echo kept"));
  keys({"Enter"});
  add(screen, {"kept", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  ASSERT_TRUE(shows(screen));
  // The machine's id is kept beside the folder, where a sync of the folder does not carry it.
  std::string id = read_file(folder() + "/state/kivsh-machine-id");
  ASSERT_EQ(id.size(), 33u) << id;
  std::string file = folder_path + "/history-" + id.substr(0, 32);
  struct stat folder_status = {}, file_status = {};
  ASSERT_EQ(stat(folder_path.c_str(), &folder_status), 0);
  ASSERT_EQ(stat(file.c_str(), &file_status), 0);
  EXPECT_EQ(folder_status.st_mode & 0777, 0700u);
  EXPECT_EQ(file_status.st_mode & 0777, 0600u);
  EXPECT_EQ(commands_of_file(file), Lines{"echo kept"});

  // The next session on the machine appends to the same file, and reads the older history file
  // of the folder, which it keeps, and what another machine's file holds, by time.
  std::ofstream(folder_path + "/history") << "echo older\n";
  std::ofstream(folder_path + "/history-0123456789abcdef0123456789abcdef")
      << "#\\1\tcmd\tother:1\t4102444800000\tfar\t/\techo from another machine\n";
  start_kivsh("", "unset KIVSH_HISTFILE; ");
  screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "history"));
  keys({"Enter"});
  add(screen, {"    echo older", "    echo kept", "    echo from another machine", "    history",
               "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  ASSERT_TRUE(shows(screen));
  EXPECT_EQ(read_file(folder() + "/state/kivsh-machine-id"), id);
  EXPECT_EQ(commands_of_file(file), (Lines{"echo kept", "history"}));
  EXPECT_EQ(read_file(folder_path + "/history"), "echo older\n");
}

// A history file kivsh cannot use is named once, and the shell works without it; KIVSH_HISTFILE
// empty means no file and no warning.
TEST_F(Terminal, UnusableHistoryFileGivesOneWarningAndTheShellWorks) {
  ASSERT_EQ(mkdir((folder() + "/a-folder").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((folder() + "/a-fifo").c_str(), 0600), 0);
  std::ofstream(folder() + "/plain") << "echo old\n";
  struct Case {
    const char *path, *why; // no warning: null
  };
  std::vector<Case> cases = {
      {"a-folder", "Is a directory"},
      {"a-fifo", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {"plain/history", "Not a directory"},
      {"missing/history", "No such file or directory"},
      {"", nullptr},
  };
  // The superuser may open any file.
  std::string locked = folder() + "/locked";
  std::ofstream(locked) << "echo old\n";
  if (geteuid() != 0 && chmod(locked.c_str(), 0) == 0)
    cases.push_back({"locked", "Permission denied"});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    start_kivsh("", "cd " + sh_word(folder()) + " && KIVSH_HISTFILE=" + sh_word(c.path) + " ");
    Lines screen = {kLoaded};
    if (c.why != nullptr)
      screen.push_back(std::string("kivsh: ") + c.path + ": " + c.why + "; history is not saved");
    screen.push_back("kivsh$ ");
    ASSERT_TRUE(type_at(screen, "echo works"));
    keys({"Enter"});
    add(screen, {"works", "kivsh$ "});
    ASSERT_TRUE(type_at(screen, "history"));
    keys({"Enter"});
    add(screen, {"    echo works", "    history", "kivsh$"});
    ASSERT_TRUE(shows(screen));
    keys({"C-d"});
    add(screen, {"kivsh ended: 0", "icanon echo"});
    ASSERT_TRUE(shows(screen));
  }
  EXPECT_EQ(lines_of_file(folder() + "/plain"), Lines{"echo old"});
}

// Past the file size limit the append fails as any write would: kivsh lives on (it ignores
// SIGXFSZ), says so once, tries again with each command and as it ends, when it says what is
// lost; the file keeps what it held.
TEST_F(Terminal, AppendPastTheFileSizeLimitIsReportedOnce) {
  std::string path = folder() + "/kivsh_history", old;
  for (int i = 0; i < 400; i++)
    old += "echo old\n";
  std::ofstream(path) << old;
  start_kivsh("", "ulimit -f 2; "); // 1 or 2 KiB, as the sh counts, below the file's 3600 bytes
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "echo works"));
  keys({"Enter"});
  // The window wraps a warning at 80 columns.
  auto say = [&screen](const std::string &warning) {
    for (size_t at = 0; at < warning.size(); at += 80)
      screen.push_back(warning.substr(at, 80));
  };
  say("kivsh: " + path + ": File too large; history is not saved yet; tried again with the next " +
      "command");
  add(screen, {"works", "kivsh$ "});
  ASSERT_TRUE(type_at(screen, "echo again"));
  keys({"Enter"});
  add(screen, {"again", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  // Ending, it tries once more, and says what is lost.
  say("kivsh: " + path + ": File too large; history of the last commands is not saved");
  add(screen, {"kivsh ended: 0", "icanon echo"});
  ASSERT_TRUE(shows(screen));
  EXPECT_EQ(read_file(path), old);
}

// A file with bytes kivsh never writes (a NUL, a 200 kB line) is loaded from its newest lines,
// takes the new entries at its end and is never rewritten by a trim, though it holds far more
// lines than twice those kept.
TEST_F(Terminal, FileWithForeignBytesIsLoadedAsFarAsItGoesAndNeverTrimmed) {
  std::string path = folder() + "/kivsh_history";
  std::string foreign = "echo old\n" + std::string(200000, 'x') + "\necho a" + '\0' + "b\n";
  for (const char *ok : {"ok1", "ok2", "ok3", "ok4", "ok5", "ok6"})
    foreign += std::string("echo ") + ok + "\n";
  std::ofstream(path, std::ios::binary) << foreign;
  start_kivsh("", "KIVSH_HISTSIZE=2 ");
  Lines screen = {kLoaded, "kivsh$ "};
  ASSERT_TRUE(type_at(screen, "history"));
  keys({"Enter"});
  add(screen, {"    echo ok6", "    history", "kivsh$ "});
  for (const char *word : {"n1", "n2", "n3", "n4"}) {
    ASSERT_TRUE(type_at(screen, std::string("echo ") + word));
    keys({"Enter"});
    add(screen, {word, "kivsh$ "});
  }
  screen.back() = "kivsh$";
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  ASSERT_TRUE(shows(screen));
  std::string after = read_file(path);
  EXPECT_TRUE(after.compare(0, foreign.size(), foreign) == 0) << "the file was rewritten";
  EXPECT_EQ(commands_of(lines_of(after.substr(std::min(foreign.size(), after.size())))),
            (Lines{"history", "echo n1", "echo n2", "echo n3", "echo n4"}));
}

// The history is loaded once the first prompt is up, before any key is read: Up at once recalls
// its newest command, and the lines it left out are reported on a line of their own, with the
// prompt shown again below them.
TEST_F(Terminal, HistoryLoadedAtTheFirstPromptReportsWhatItLeftOutBelowIt) {
  std::string path = folder() + "/kivsh_history";
  std::ofstream(path) << "echo old\n#\\9\tcmd\tx:1\t1\th\t/\techo later\necho newest\n";
  start_kivsh();
  Lines screen = {kLoaded, "kivsh$"};
  add(screen, rows_of("kivsh: " + path + ": 1 line that holds no command kivsh can read left out"));
  screen.push_back("kivsh$");
  ASSERT_TRUE(shows(screen));
  keys({"Up"});
  screen.back() = "kivsh$ echo newest";
  ASSERT_TRUE(shows(screen));
  keys({"Enter"});
  add(screen, {"newest", "kivsh$"});
  ASSERT_TRUE(shows(screen));
  keys({"C-d"});
  add(screen, {"kivsh ended: 0", "icanon echo"});
  ASSERT_TRUE(shows(screen));
}

// Keys typed at the first prompt while readline is still starting (here held up by an inputrc
// that is a fifo) reach readline as typed: each shown once, a Ctrl-D as the end of input; and the
// terminal is left in the user's modes. A Ctrl-C or a resize meanwhile is answered before the
// keys typed after it: the Ctrl-C drops those typed before it, and the line is edited at the new
// width.
TEST_F(Terminal, KeysTypedWhileReadlineStartsCountAsTyped) {
  struct Case {
    int columns; // the window's, resized to before the keys
    Lines keys;
    Lines screen;
  };
  const Case cases[] = {
      {80, {"echo hi", "Enter"}, {kLoaded, "kivsh$ echo hi", "hi", "kivsh$"}},
      {80, {"C-d"}, {kLoaded, "kivsh$", "kivsh ended: 0", "icanon echo"}},
      {80,
       {"echo lost", "C-c", "echo $?", "Enter"},
       {kLoaded, "kivsh$ ^C", "kivsh$ echo $?", "130", "kivsh$"}},
      {30,
       {"C-l", "echo 1234567890abcdefghijklmnopqrstuvwxyz", "C-a", "Right", "Right", "Right",
        "Right", "Right", "X"},
       {"kivsh$ echo X1234567890abcdefg", "hijklmnopqrstuvwxyz"}},
  };
  std::string inputrc = folder() + "/inputrc";
  ASSERT_EQ(mkfifo(inputrc.c_str(), 0600), 0);
  for (const Case &c : cases) {
    start_kivsh("", "INPUTRC=" + sh_word(inputrc) + " ");
    EXPECT_TRUE(shows({kLoaded, "kivsh$"}));
    if (c.columns != 80) {
      EXPECT_TRUE(resize(c.columns));
    }
    keys(c.keys);
    // readline opens the inputrc and waits there until a writer comes.
    int writer = -1;
    for (time_t give_up = time(nullptr) + 20; writer < 0 && time(nullptr) <= give_up;
         usleep(10 * 1000))
      writer = open(inputrc.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0) << "readline never opened the inputrc";
    close(writer);
    EXPECT_TRUE(shows(c.screen)) << c.keys[0];
  }
}

// A readline that cannot be loaded once the first prompt is up ends kivsh with status 2, its
// reason on a line of its own below the prompt, and the terminal in the user's modes again.
TEST_F(Terminal, ReadlineThatCannotLoadEndsKivshWithTheTerminalAsItWas) {
  // The loader looks in LD_LIBRARY_PATH first, and takes the empty file there for the library.
  std::string library = "libreadline.so." + std::to_string(RL_VERSION_MAJOR);
  std::ofstream(folder() + "/" + library);
  start_kivsh("", "LD_LIBRARY_PATH=" + sh_word(folder()) + " ");
  Lines screen = {kLoaded, "kivsh$"};
  add(screen, rows_of("kivsh: cannot load " + library + ": " + folder() + "/" + library +
                      ": file too short"));
  add(screen, {"kivsh ended: 2", "icanon echo"});
  EXPECT_TRUE(shows(screen));
}

// A kivsh at a pseudo-terminal of its own, read as it shows things, for tests that run several
// sessions at once.
struct PtySession {
  pid_t pid = -1;
  int master = -1;
  std::string shown; // since the last line was typed
};

testing::AssertionResult start_session(PtySession *session, std::vector<std::string> environment) {
  std::vector<char *> envp = exec_vector(environment);
  struct winsize size = {24, 80, 0, 0};
  session->pid = forkpty(&session->master, nullptr, nullptr, &size);
  if (session->pid == 0) {
    execle(KIVSH, KIVSH, static_cast<char *>(nullptr), envp.data());
    _exit(127);
  }
  if (session->pid < 0)
    return testing::AssertionFailure() << "forkpty failed";
  return testing::AssertionSuccess();
}

// Reads what the session shows until `done` holds for it. False if the session ends first, or
// after a limit that only keeps a broken shell from hanging the test.
template <typename Done> testing::AssertionResult session_shows(PtySession *session, Done done) {
  for (time_t give_up = time(nullptr) + 20; !done(session->shown);) {
    struct pollfd fd = {session->master, POLLIN, 0};
    if (time(nullptr) > give_up || poll(&fd, 1, 1000) < 0)
      return testing::AssertionFailure() << "the session shows: " << session->shown;
    char buffer[4096];
    ssize_t got = fd.revents != 0 ? read(session->master, buffer, sizeof buffer) : 0;
    if (got < 0)
      return testing::AssertionFailure() << "the session ended, showing: " << session->shown;
    session->shown.append(buffer, got);
  }
  return testing::AssertionSuccess();
}

bool ends_with(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Eight sessions typing at once, each its own numbered entries: none is lost, doubled or torn in
// the file. With few entries kept the file is trimmed many times meanwhile, and holds the newest
// of each session's entries, in order, and its last.
TEST(HistoryFile, SessionsTypingAtOnceLoseDoubleAndTearNothing) {
  const int kSessions = 8, kEntries = 25;
  const struct {
    const char *name;
    long keep;
  } cases[] = {{"no trim", 1000}, {"trimmed as it goes", 10}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    PtySession sessions[kSessions];
    for (PtySession &session : sessions) {
      ASSERT_TRUE(start_session(&session,
                                sandbox.environment({"KIVSH_HISTSIZE=" + std::to_string(c.keep)})));
      ASSERT_TRUE(session_shows(
          &session, [](const std::string &shown) { return ends_with(shown, "kivsh$ "); }));
    }
    auto entry = [](int session, int n) {
      return "s" + std::to_string(session) + "-" + std::to_string(n);
    };
    for (int n = 0; n < kEntries; n++) {
      for (int s = 0; s < kSessions; s++) {
        sessions[s].shown.clear();
        std::string line = "echo '" + entry(s, n) + "'\r";
        ASSERT_EQ(write(sessions[s].master, line.data(), line.size()),
                  static_cast<ssize_t>(line.size()));
      }
      for (int s = 0; s < kSessions; s++) {
        std::string output = "\n" + entry(s, n) + "\r\n";
        ASSERT_TRUE(session_shows(&sessions[s], [&](const std::string &shown) {
          return shown.find(output) != std::string::npos && ends_with(shown, "kivsh$ ");
        }));
      }
    }
    for (PtySession &session : sessions) {
      ASSERT_EQ(write(session.master, "\x04", 1), 1);
      int status;
      ASSERT_EQ(waitpid(session.pid, &status, 0), session.pid);
      EXPECT_EQ(status, 0);
      close(session.master);
    }

    Lines file = commands_of_file(sandbox.path() + "/kivsh_history");
    std::vector<std::vector<int>> seen(kSessions); // each session's entries, in file order
    for (const std::string &line : file) {
      int s = -1, n = -1;
      ASSERT_EQ(sscanf(line.c_str(), "echo 's%d-%d'", &s, &n), 2) << line;
      ASSERT_TRUE(s >= 0 && s < kSessions && n >= 0 && n < kEntries &&
                  line == "echo '" + entry(s, n) + "'")
          << line;
      seen[s].push_back(n);
    }
    if (c.keep >= kSessions * kEntries) {
      EXPECT_EQ(file.size(), static_cast<size_t>(kSessions * kEntries));
    } else {
      EXPECT_GE(file.size(), static_cast<size_t>(c.keep));
      EXPECT_LE(file.size(), static_cast<size_t>(2 * c.keep));
    }
    for (int s = 0; s < kSessions; s++) {
      SCOPED_TRACE("session " + std::to_string(s));
      ASSERT_FALSE(seen[s].empty());
      for (size_t i = 0; i < seen[s].size(); i++)
        EXPECT_EQ(seen[s][i], kEntries - static_cast<int>(seen[s].size() - i));
    }
  }
}

} // namespace
