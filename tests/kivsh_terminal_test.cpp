// kivsh at a terminal: a pseudo-terminal types at it as a user would.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// The text of terminal output without its control sequences (ESC [ ... final byte), such as
// readline's bracketed-paste switches.
std::string without_control_sequences(const std::string &raw) {
  std::string text;
  for (size_t i = 0; i < raw.size(); i++) {
    if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
      for (i += 2; i < raw.size() && !(raw[i] >= '@' && raw[i] <= '~'); i++)
        ;
      continue;
    }
    text += raw[i];
  }
  return text;
}

class Terminal : public testing::Test {
protected:
  void SetUp() override {
    struct winsize size = {24, 80, 0, 0};
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      setenv("TERM", "xterm", 1);
      unsetenv("INPUTRC");
      setenv("HOME", "/nonexistent", 1); // no ~/.inputrc of the user's
      execl(KIVSH, KIVSH, static_cast<char *>(nullptr));
      _exit(127);
    }
    ASSERT_TRUE(await("kivsh$ "));
  }

  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    close(master_);
  }

  void type(const std::string &keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads what kivsh shows until `text` has appeared since the last call. The limit only keeps a
  // broken shell from hanging the test; nothing is timed.
  bool await(const std::string &text) {
    time_t give_up = time(nullptr) + 20;
    while (screen_.find(text, seen_) == std::string::npos) {
      struct pollfd fd = {master_, POLLIN, 0};
      if (time(nullptr) > give_up || poll(&fd, 1, 1000) < 0)
        return false;
      char buffer[4096];
      ssize_t got = fd.revents ? read(master_, buffer, sizeof buffer) : 0;
      if (got < 0)
        return false;
      raw_.append(buffer, got);
      screen_ = without_control_sequences(raw_);
    }
    seen_ = screen_.find(text, seen_) + text.size();
    return true;
  }

  // Waits until kivsh runs a program called `name`; by then its Ctrl-C handling is the default.
  bool await_command(const std::string &name) {
    for (int tries = 0; tries < 200; tries++, usleep(50 * 1000)) {
      DIR *processes = opendir("/proc");
      bool found = false;
      while (dirent *entry = processes ? readdir(processes) : nullptr) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string pid, comm, state;
        int parent = 0;
        if (stat >> pid >> comm >> state >> parent && parent == child_ && comm == "(" + name + ")")
          found = true;
      }
      if (processes)
        closedir(processes);
      if (found)
        return true;
    }
    return false;
  }

  int exit_status() {
    int status;
    waitpid(child_, &status, 0);
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pid_t child_ = -1;
  int master_ = -1;
  std::string raw_, screen_;
  size_t seen_ = 0;
};

const char kUp[] = "\x1b[A";

TEST_F(Terminal, UpArrowRecallsWhatThePluginRecorded) {
  type("echo one\r");
  ASSERT_TRUE(await("one\r\nkivsh$ "));
  type("echo two\r");
  ASSERT_TRUE(await("two\r\nkivsh$ "));
  type(std::string(kUp) + kUp + "\r");
  ASSERT_TRUE(await("one\r\nkivsh$ "));
  type("history\r");
  EXPECT_TRUE(await("    echo one\r\n    echo two\r\n    echo one\r\n    history\r\nkivsh$ "))
      << screen_;
  type("\x04");
  EXPECT_EQ(exit_status(), 0);
}

TEST_F(Terminal, CtrlCAbandonsTheLineAndKeepsTheShell) {
  type("echo abandoned");
  ASSERT_TRUE(await("abandoned"));
  type("\x03");
  ASSERT_TRUE(await("kivsh$ "));
  type("echo kept\r");
  ASSERT_TRUE(await("kept\r\nkivsh$ "));
  type("history\r");
  EXPECT_TRUE(await("    echo kept\r\n    history\r\nkivsh$ ")) << screen_;
  EXPECT_EQ(screen_.find("    echo abandoned"), std::string::npos);
  type("exit 4\r");
  EXPECT_EQ(exit_status(), 4);
}

TEST_F(Terminal, CtrlCStopsTheRunningCommandNotTheShell) {
  type("sleep 30\r");
  ASSERT_TRUE(await("sleep 30\r\n"));
  ASSERT_TRUE(await_command("sleep"));
  type("\x03");
  ASSERT_TRUE(await("kivsh$ "));
  type("exit\r");
  EXPECT_EQ(exit_status(), 128 + SIGINT);
}

} // namespace
