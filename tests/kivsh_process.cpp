/*
 * Runs kivsh as a child process and gathers its output, exit status and peak memory. run_kivsh()
 * creates a fresh Sandbox, lists the child's descriptors as spawn actions, starts it with an
 * environment built from nothing, feeds its input and waits for it. What it left in HOME is
 * compared and the output files are read before the Sandbox goes out of scope and its folder is
 * deleted.
 */
#include "kivsh_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TempDir::TempDir() {
  const char *tmpdir = getenv("TMPDIR");
  std::string name = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/kivsh_test.XXXXXX";
  // mkdtemp() writes the final name over the X's in place, hence the writable buffer. path_ is set
  // only on success, so an empty one tells the destructor there is nothing to remove.
  if (mkdtemp(name.data()) != nullptr)
    path_ = name;
  EXPECT_FALSE(path_.empty()) << name << ": " << strerror(errno);
}

TempDir::~TempDir() {
  if (path_.empty())
    return;
  // What goes meanwhile (the socket of a tmux server that is ending, say) is gone all the same.
  auto remove_one = [](const char *path, const struct stat *, int, struct FTW *) {
    return remove(path) == 0 || errno == ENOENT ? 0 : -1;
  };
  // FTW_DEPTH visits a folder after its contents, since remove() fails on a folder that is not
  // empty. FTW_PHYS removes symbolic links themselves rather than following them.
  EXPECT_EQ(nftw(path_.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS), 0) << path_;
}

Sandbox::Sandbox() {
  for (const std::string &dir : {home(), path() + "/state"})
    EXPECT_EQ(mkdir(dir.c_str(), 0700), 0) << dir;
}

std::string Sandbox::home() const {
  return path() + "/home";
}

// Lies beside home(), not in it, so a history file does not show up in home_contents().
std::string Sandbox::history_file() const {
  return path() + "/kivsh_history";
}

std::vector<std::string> Sandbox::environment(const EnvChanges &changes) const {
  std::vector<std::string> environment = {
      "HOME=" + home(),
      "XDG_STATE_HOME=" + path() + "/state",
      "KIVSH_HISTFILE=" + history_file(),
      "PATH=/usr/bin:/bin",
      "LC_ALL=C",
      "LANGUAGE=",
  };
  for (const std::string &change : changes) {
    // "NAME=value" replaces a variable and a bare "NAME" removes it, as then the name is the whole
    // change and nothing is pushed back. Comparing with the "=" included keeps PATH from matching
    // a longer name that starts with it.
    std::string name = change.substr(0, change.find('='));
    environment.erase(std::remove_if(environment.begin(), environment.end(),
                                     [&](const std::string &variable) {
                                       return variable.compare(0, name.size() + 1, name + "=") == 0;
                                     }),
                      environment.end());
    if (change.size() > name.size())
      environment.push_back(change);
  }
  return environment;
}

namespace {

// nftw() passes no argument of the caller's to its callback, so the target and the prefix length
// go through these. home_contents() sets both before each walk, and two walks cannot overlap.
std::vector<std::string> *walked;
size_t walked_prefix;

int note_path(const char *path, const struct stat *, int kind, struct FTW *) {
  // The prefix counts the slash after the root, so the root itself is shorter and is skipped,
  // while root + "/.a" is noted as ".a".
  if (strlen(path) > walked_prefix)
    walked->push_back(std::string(path + walked_prefix) + (kind == FTW_D ? "/" : ""));
  return 0;
}

} // namespace

std::vector<std::string> Sandbox::home_contents() const {
  std::vector<std::string> contents;
  std::string root = home();
  walked = &contents;
  walked_prefix = root.size() + 1;
  nftw(root.c_str(), note_path, 16, FTW_PHYS);
  std::sort(contents.begin(), contents.end());
  return contents;
}

// The pointers lead into the strings' own buffers, so `strings' must outlive the result and stay
// unchanged. The null at the end is what exec needs.
std::vector<char *> exec_vector(std::vector<std::string> &strings) {
  std::vector<char *> pointers;
  for (std::string &text : strings)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A file that cannot be opened reads as empty, which covers output files that were never created.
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

namespace {

void write_all(int fd, const char *data, size_t size) {
  while (size > 0) {
    ssize_t put = write(fd, data, size);
    if (put <= 0)
      return; // kivsh has ended without reading it all
    data += put;
    size -= put;
  }
}

} // namespace

Outcome run_kivsh(const Run &run) {
  signal(SIGPIPE, SIG_IGN);
  Sandbox sandbox;
  std::string in = sandbox.path() + "/in", out = sandbox.path() + "/out",
              err = sandbox.path() + "/err";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  int feed_ends[2] = {-1, -1}; // kivsh's end, then the test's
  if (run.feed == Feed::file) {
    FILE *file = fopen(in.c_str(), "wb");
    fseek(file, static_cast<long>(run.leading_nuls), SEEK_SET); // a hole reads as NULs
    fwrite(run.input.data(), 1, run.input.size(), file);
    fclose(file);
    posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
  } else if (run.feed == Feed::folder) {
    posix_spawn_file_actions_addopen(&files, 0, "/", O_RDONLY, 0);
  } else if (run.feed == Feed::closed) {
    posix_spawn_file_actions_addclose(&files, 0);
  } else {
    if (run.feed == Feed::socket)
      EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, feed_ends), 0);
    else
      EXPECT_EQ(pipe2(feed_ends, run.feed == Feed::packet_pipe ? O_DIRECT : 0), 0);
    if (run.feed == Feed::nonblocking_pipe)
      fcntl(feed_ends[0], F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_adddup2(&files, feed_ends[0], 0);
    posix_spawn_file_actions_addclose(&files, feed_ends[0]);
    // If the child kept the writing end of its own input, it would never see the end of that
    // input.
    posix_spawn_file_actions_addclose(&files, feed_ends[1]);
  }
  if (run.output_closed) {
    posix_spawn_file_actions_addclose(&files, 1);
    posix_spawn_file_actions_addclose(&files, 2);
  } else {
    posix_spawn_file_actions_addopen(&files, 1, run.out_path ? run.out_path : out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (run.cwd)
    posix_spawn_file_actions_addchdir_np(&files, run.cwd);
  // kivsh starts with every signal at its default, as from a login shell, but for those the run
  // asks to be ignored: this process ignores SIGPIPE for its own writes. Those are ignored by env
  // on the way, not here: a child that ends while this process ignores SIGCHLD is reaped by the
  // system, and its status lost.
  std::vector<std::string> args;
  if (!run.ignored.empty()) {
    args.push_back("env");
    for (int ignored : run.ignored)
      args.push_back("--ignore-signal=" + std::to_string(ignored));
  }
  args.push_back(KIVSH);
  args.insert(args.end(), run.args.begin(), run.args.end());
  std::vector<std::string> environment = sandbox.environment(run.env);
  std::vector<char *> argv = exec_vector(args), envp = exec_vector(environment);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child;
  EXPECT_EQ(posix_spawn(&child, run.ignored.empty() ? KIVSH : "/usr/bin/env", &files, &attributes,
                        argv.data(), envp.data()),
            0);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  if (feed_ends[0] >= 0) {
    // With this end still open here, writing to a child that has already ended could block on a
    // full pipe instead of failing.
    close(feed_ends[0]);
    if (run.feed == Feed::nonblocking_pipe) {
      size_t half = run.input.size() / 2;
      write_all(feed_ends[1], run.input.data(), half);
      // The pause lets kivsh find the pipe empty but still open, where a nonblocking read fails
      // with EAGAIN.
      usleep(100000);
      write_all(feed_ends[1], run.input.data() + half, run.input.size() - half);
    } else {
      static const char kNuls[65536] = {};
      // 100,000 NULs, for example, go out as 65,536 and then 34,464.
      for (size_t left = run.leading_nuls; left > 0; left -= std::min(left, sizeof kNuls))
        write_all(feed_ends[1], kNuls, std::min(left, sizeof kNuls));
      write_all(feed_ends[1], run.input.data(), run.input.size());
    }
    // This gives kivsh the end of its input, so it must come before the wait, or both processes
    // could wait for each other.
    close(feed_ends[1]);
  }
  int status = -1;
  struct rusage usage = {};
  EXPECT_EQ(wait4(child, &status, 0, &usage), child) << strerror(errno);

  EXPECT_EQ(sandbox.home_contents(), run.home_holds) << "what kivsh left in its HOME";
  // A child that was killed by a signal has no exit code and is reported as -1.
  return {read_file(out), read_file(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          usage.ru_maxrss};
}
