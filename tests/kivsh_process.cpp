#include "kivsh_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char **environ;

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
  char dir[] = "/tmp/kivsh_test.XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  std::string in = std::string(dir) + "/in", out = std::string(dir) + "/out",
              err = std::string(dir) + "/err";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  int pipe_ends[2] = {-1, -1};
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
    EXPECT_EQ(pipe2(pipe_ends, run.feed == Feed::packet_pipe ? O_DIRECT : 0), 0);
    if (run.feed == Feed::nonblocking_pipe)
      fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_adddup2(&files, pipe_ends[0], 0);
    posix_spawn_file_actions_addclose(&files, pipe_ends[0]);
    posix_spawn_file_actions_addclose(&files, pipe_ends[1]);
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
  std::vector<char *> argv = {const_cast<char *>(KIVSH)};
  for (const std::string &arg : run.args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  // A signal ignored here stays ignored in the spawned child.
  std::vector<struct sigaction> saved(run.ignored.size());
  for (size_t i = 0; i < run.ignored.size(); i++)
    sigaction(run.ignored[i], nullptr, &saved[i]);
  for (int ignored : run.ignored)
    signal(ignored, SIG_IGN);
  pid_t child;
  EXPECT_EQ(posix_spawn(&child, KIVSH, &files, nullptr, argv.data(), environ), 0);
  for (size_t i = 0; i < run.ignored.size(); i++)
    sigaction(run.ignored[i], &saved[i], nullptr);
  posix_spawn_file_actions_destroy(&files);
  if (pipe_ends[0] >= 0) {
    close(pipe_ends[0]);
    if (run.feed == Feed::nonblocking_pipe) {
      size_t half = run.input.size() / 2;
      write_all(pipe_ends[1], run.input.data(), half);
      usleep(100000);
      write_all(pipe_ends[1], run.input.data() + half, run.input.size() - half);
    } else {
      static const char kNuls[65536] = {};
      for (size_t left = run.leading_nuls; left > 0; left -= std::min(left, sizeof kNuls))
        write_all(pipe_ends[1], kNuls, std::min(left, sizeof kNuls));
      write_all(pipe_ends[1], run.input.data(), run.input.size());
    }
    close(pipe_ends[1]);
  }
  int status;
  struct rusage usage = {};
  wait4(child, &status, 0, &usage);

  Outcome outcome = {read_file(out), read_file(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                     usage.ru_maxrss};
  unlink(in.c_str());
  unlink(out.c_str());
  unlink(err.c_str());
  rmdir(dir);
  return outcome;
}
