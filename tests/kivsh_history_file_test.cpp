// The history file's own functions, called directly: where the file lives, what a start loads
// from it, and how appends and trims keep it whole beside other sessions, under a file size limit
// and when a trim cannot be written.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <readline/history.h>

#include "input/history_file.h"
#include "input/history_folder.h"
#include "input/history_lines.h"
#include "input/history_records.h"
#include "kivsh_process.h"

// The offset at which the next read that covers it fails, once, as a disk or a network file system
// can fail one; -1 for none. This program's own pread, which the history's functions call, passes
// every other read on to the system.
std::atomic<off_t> failing_read_at{-1};

extern "C" ssize_t pread(int fd, void *buffer, size_t size, off_t at) {
  off_t failing = failing_read_at;
  if (failing >= at && failing - at < static_cast<off_t>(size) &&
      failing_read_at.compare_exchange_strong(failing, -1)) {
    errno = EIO;
    return -1;
  }
  return syscall(SYS_pread64, fd, buffer, size, at);
}

namespace {

using Lines = std::vector<std::string>;

void write_file(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string joined(const Lines &lines) {
  std::string text;
  for (const std::string &line : lines)
    text += line + "\n";
  return text;
}

// `count` entries numbered from `first`, of 5 to 40 bytes, so that blocks end amid lines.
Lines numbered(long first, long count) {
  Lines lines;
  for (long n = first; n < first + count; n++)
    lines.push_back("echo " + std::to_string(n) + std::string(n * 7 % 30, 'x'));
  return lines;
}

Lines history_lines() {
  Lines lines;
  for (int i = 0; i < history_length; i++)
    lines.push_back(history_list()[i]->line);
  return lines;
}

// A session's start on `path`, with an empty history list before it.
history_file started(const std::string &path, long keep) {
  clear_history();
  history_file file;
  history_file_start(&file, true, path, keep);
  return file;
}

// What the plugins do for each line typed: the entry into the list, then the append.
void record(history_file *file, const Lines &entries) {
  for (const std::string &entry : entries)
    add_history(entry.c_str());
  history_file_append_new(file);
}

// The file's text with each record's line replaced by its command's text, end records as they are.
std::string commands_in(const std::string &path) {
  std::string text, file = read_file(path);
  history_record record;
  for (size_t begin = 0; begin < file.size();) {
    size_t end = std::min(file.find('\n', begin), file.size());
    history_record_read(std::string_view(file).substr(begin, end - begin), &record);
    text += record.kind == record_kind::command ? record.text : file.substr(begin, end - begin);
    text += file.substr(end, 1);
    begin = end + 1;
  }
  return text;
}

// The commands in the file's text, one a line, each end record as "(end)".
Lines commands_of_lines(const std::string &text) {
  Lines lines;
  history_record record;
  for (size_t begin = 0; begin < text.size();) {
    size_t end = std::min(text.find('\n', begin), text.size());
    history_record_read(std::string_view(text).substr(begin, end - begin), &record);
    lines.push_back(record.kind == record_kind::end ? "(end)" : record.text);
    begin = end + 1;
  }
  return lines;
}

ino_t inode_of(const std::string &path) {
  struct stat named = {};
  stat(path.c_str(), &named);
  return named.st_ino;
}

// Bytes this process has read so far, as the kernel counts them.
long bytes_read() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = -1;
  while (io >> key >> value)
    if (key == "rchar:")
      return value;
  return -1;
}

// Whether a process waits for an exclusive flock on the file numbered `inode`.
bool exclusive_lock_awaited(ino_t inode) {
  std::ifstream locks("/proc/locks");
  std::string mark = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find("-> FLOCK") != std::string::npos && line.find(" WRITE ") != std::string::npos &&
        line.find(mark) != std::string::npos)
      return true;
  return false;
}

// The newest `keep` lines come back in the file's order, whatever the blocks they are read in.
TEST(HistoryFile, NewestLinesLoadInTheirOrder) {
  // The lines after the longest line take one byte less than a block, so that the block before
  // them holds the longest line and nothing else: its newline is in the block read first.
  Lines longest_filling_a_block = numbered(0, 50);
  longest_filling_a_block.push_back("echo " + std::string(64 * 1024 - 5, 'x'));
  for (int n = 0; n < 15; n++)
    longest_filling_a_block.push_back(std::string(4368, 'y')); // 15 * 4369 == 64 KiB - 1
  const struct {
    const char *name;
    Lines lines;
    long keep;
    bool unended;
  } cases[] = {
      {"all of a small file", numbered(0, 100), 10000, false},
      {"the newest of one block", numbered(0, 50), 10, false},
      {"the newest 10000 of 30000, over 64 KiB", numbered(0, 30000), 10000, false},
      {"all of 20000, read in many blocks", numbered(0, 20000), 20000, false},
      {"a last line without its newline", numbered(0, 20000), 10000, true},
      {"a line of the longest kivsh writes, filling a block", longest_filling_a_block, 10000,
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path() + "/history", text = joined(c.lines);
    if (c.unended)
      text.pop_back();
    write_file(path, text);
    history_file file = started(path, c.keep);
    Lines newest(c.lines.end() - std::min<long>(c.keep, c.lines.size()), c.lines.end());
    EXPECT_TRUE(history_lines() == newest) << history_length << " entries loaded";
    close(file.fd);
  }
}

// An append puts each entry on a line of its own, after a last line that another program left
// unended too; a trim, once the file holds four lines for each of the `keep` entries (a record and
// its end take two), leaves exactly the newest `keep` commands.
TEST(HistoryFile, AppendsAndTrimsKeepLinesWhole) {
  const struct {
    const char *name, *before;
    long keep;
    Lines entries;
    const char *after;
  } cases[] = {
      {"an empty file", "", 10, {"echo a"}, "echo a\n"},
      {"after an ended line", "echo old\n", 10, {"echo a", "echo b"}, "echo old\necho a\necho b\n"},
      {"after an unended line",
       "echo old\necho foreign",
       10,
       {"echo a"},
       "echo old\necho foreign\necho a\n"},
      {"13 lines with three kept",
       "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n",
       3,
       {"13"},
       "11\n12\n13\n"},
      {"13 lines, one unended, with three kept",
       "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12",
       3,
       {"13"},
       "11\n12\n13\n"},
      {"five lines with one kept", "1\n2\n3\n4\n", 1, {"5"}, "5\n"},
      {"13 lines, two of them a write cut short and blanked, with three kept",
       "1\n2\n3\n4\n5\n6\n7\n8\n9\n11\n\n\n12\n",
       3,
       {"13"},
       "11\n12\n13\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path() + "/history";
    write_file(path, c.before);
    history_file file = started(path, c.keep);
    record(&file, c.entries);
    EXPECT_EQ(commands_in(path), c.after);
    close(file.fd);
  }
}

// The trim waits for every other session's lock: one that took a shared lock (as appends do) would
// rewrite the file while another session is appending to it. flock's locks belong to an open file
// description, so the lock taken here on a second one stands for another process's.
TEST(HistoryFile, TrimWaitsForOtherSessionsLocks) {
  TempDir dir;
  std::string path = dir.path() + "/history";
  Lines lines = numbered(0, 12);
  write_file(path, joined(lines));
  history_file file = started(path, 3);
  ino_t before = inode_of(path);
  int other = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_SH), 0);
  std::atomic<bool> done{false};
  std::thread session([&] {
    record(&file, {"echo new"});
    done = true;
  });
  // Until the trim waits for the lock, or ends without waiting.
  while (!done && !exclusive_lock_awaited(before))
    usleep(1000);
  EXPECT_EQ(inode_of(path), before) << "the file was replaced while another session held it";
  EXPECT_EQ(commands_in(path), joined(lines) + "echo new\n");
  flock(other, LOCK_UN);
  session.join();
  close(other);
  EXPECT_EQ(commands_in(path), joined({lines[10], lines[11], "echo new"}));
  close(file.fd);
}

// Another session's entry half written when this one appends: the end this one sees is not a
// line left unended, and no empty line comes between the two entries.
TEST(HistoryFile, AppendAmidAnotherSessionsWriteAddsNoEmptyLine) {
  TempDir dir;
  std::string path = dir.path() + "/history";
  const std::string before = "echo old\n";
  // Entries of kivsh's longest kind in one write, long enough to be caught midway.
  std::string theirs;
  for (int i = 0; i < 1000; i++)
    theirs += std::string(60000, 'x') + "\n";
  const off_t start = before.size(), end = start + theirs.size();
  bool caught = false;
  for (int attempt = 0; attempt < 20 && !caught; attempt++) {
    write_file(path, before);
    history_file file = started(path, 10000);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t writer = fork();
    if (writer == 0) {
      int fd = open(path.c_str(), O_WRONLY | O_APPEND);
      char byte;
      bool ready = flock(fd, LOCK_SH) == 0 && read(go[0], &byte, 1) == 1;
      _exit(ready && write(fd, theirs.data(), theirs.size()) == end - start ? 0 : 1);
    }
    ASSERT_GT(writer, 0);
    close(go[0]);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    struct stat now = {};
    for (time_t give_up = time(nullptr) + 5; now.st_size <= start && time(nullptr) < give_up;)
      stat(path.c_str(), &now);
    char last = 0;
    int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    caught = now.st_size < end && pread(reader, &last, 1, now.st_size - 1) == 1 && last == 'x';
    close(reader);
    if (caught)
      record(&file, {"echo mine"});
    int status;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_EQ(status, 0);
    if (caught) {
      EXPECT_TRUE(commands_in(path) == before + theirs + "echo mine\n");
    }
    close(file.fd);
  }
  EXPECT_TRUE(caught) << "the other session's write was never caught midway";
}

// Where the history lives: KIVSH_HISTFILE, else the state folder, which must be an absolute path
// to count, as XDG's rules say.
TEST(HistoryFile, PathFollowsTheEnvironment) {
  const struct {
    const char *histfile, *state; // null: unset
    std::string path;
  } cases[] = {
      {"/chosen/file", "/state", "/chosen/file"},
      {"", "/state", ""},
      {nullptr, "/state", "/state/kivsh/"},
      {nullptr, "state", "/home/user/.local/state/kivsh/"},
      {nullptr, "", "/home/user/.local/state/kivsh/"},
      {nullptr, nullptr, "/home/user/.local/state/kivsh/"},
  };
  const std::string home = getenv("HOME") != nullptr ? getenv("HOME") : "/";
  setenv("HOME", "/home/user", 1);
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.histfile ? c.histfile : "(unset)") + ", " +
                 (c.state ? c.state : "(unset)"));
    for (auto [name, value] :
         {std::pair{"KIVSH_HISTFILE", c.histfile}, {"XDG_STATE_HOME", c.state}})
      value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    EXPECT_EQ(history_file_path(), c.path);
  }
  unsetenv("KIVSH_HISTFILE");
  unsetenv("XDG_STATE_HOME");
  setenv("HOME", home.c_str(), 1);
}

// An append past the file size limit, with SIGXFSZ ignored as kivsh has it, leaves no part of its
// entry, whether the write fails at once or is cut short, and is reported once. Another session's
// entry that came after the part cut short stays whole. The entries that failed are written, in
// their order, with the first append that works, or as the session ends.
TEST(HistoryFile, AppendPastTheFileSizeLimitLeavesNoPartOfTheEntry) {
  const struct {
    const char *name;
    rlim_t room;        // bytes the limit leaves past the file's end
    bool other_follows; // another session appends before this one can take the part back
    std::string after;
  } cases[] = {
      {"no room at all", 0, false, "echo old\n"},
      {"room for part of the entry", 5, false, "echo old\n"},
      {"part of the entry, then another session's", 5, true, "echo old\n\n\n\n\n\necho other\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path() + "/history";
    const std::string before = "echo old\n";
    write_file(path, before);
    int errors[2]; // a pipe, which knows no file size limit
    ASSERT_EQ(pipe(errors), 0);
    // The session starts before the other takes its shared lock, which then holds the session's
    // append back when it asks for the exclusive one.
    history_file file = started(path, 100);
    int other = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_EQ(flock(other, c.other_follows ? LOCK_SH : LOCK_UN), 0);
    pid_t session = fork();
    if (session == 0) {
      close(other); // the lock is the other session's, not this one's
      dup2(errors[1], STDERR_FILENO);
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {before.size() + c.room, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &limit);
      record(&file, {"echo a long entry"});
      record(&file, {"echo another"});
      if (read_file(path) != c.after)
        _exit(3);
      limit.rlim_cur = RLIM_INFINITY;
      setrlimit(RLIMIT_FSIZE, &limit);
      history_file_end(&file); // as the session ends, once the room is there
      if (commands_in(path) != c.after + "echo a long entry\necho another\n")
        _exit(4);
      record(&file, {"echo third"});
      _exit(0);
    }
    ASSERT_GT(session, 0);
    close(file.fd);
    close(errors[1]);
    if (c.other_follows) {
      for (time_t give_up = time(nullptr) + 20;
           !exclusive_lock_awaited(inode_of(path)) && time(nullptr) < give_up;)
        usleep(1000);
      EXPECT_EQ(write(other, "echo other\n", 11), 11);
    }
    close(other);
    std::string said;
    char buffer[512];
    for (ssize_t got; (got = read(errors[0], buffer, sizeof buffer)) > 0;)
      said.append(buffer, got);
    close(errors[0]);
    int status;
    ASSERT_EQ(waitpid(session, &status, 0), session);
    EXPECT_EQ(status, 0) << "3: the file did not stay as it was while the writes failed; 4: the "
                            "session's end did not write what they left";
    EXPECT_EQ(commands_in(path), c.after + "echo a long entry\necho another\necho third\n");
    EXPECT_EQ(said, "kivsh: " + path +
                        ": File too large; history is not saved yet; tried again with the next "
                        "command\n");
  }
}

// Taking the exclusive lock to finish a write cut short lets go of the shared one for a moment, in
// which a trim may replace the file: the entry is then written whole into the new file, not
// finished in the old one, which no session reads any more.
TEST(HistoryFile, WriteCutShortWhileATrimReplacesTheFileGoesIntoTheNewOne) {
  TempDir dir;
  std::string path = dir.path() + "/history";
  const std::string before = "echo old\n";
  write_file(path, before);
  history_file file = started(path, 100);
  int other = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_SH), 0);
  pid_t session = fork();
  if (session == 0) {
    close(other);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {before.size() + 5, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    record(&file, {"echo a long entry"});
    _exit(0);
  }
  ASSERT_GT(session, 0);
  close(file.fd);
  ino_t old_inode = inode_of(path);
  for (time_t give_up = time(nullptr) + 20;
       !exclusive_lock_awaited(old_inode) && time(nullptr) < give_up;)
    usleep(1000);
  // What a trim leaves: the file without the part cut short, renamed over the path.
  write_file(path + ".new", before);
  ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
  struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
  ASSERT_EQ(prlimit(session, RLIMIT_FSIZE, &unlimited, nullptr), 0);
  close(other);
  int status;
  ASSERT_EQ(waitpid(session, &status, 0), session);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(commands_in(path), before + "echo a long entry\n");
}

// A session starts by reading the file under the exclusive lock, so that it never reads another
// session's append that is half written, which that session finishes or takes back first.
TEST(HistoryFile, StartWaitsForAnAppendHalfWritten) {
  TempDir dir;
  std::string path = dir.path() + "/history";
  write_file(path, "echo old\n");
  int other = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_SH), 0);
  const std::string half = "#\\1\tcmd\ts:1\t1\th\t/\techo ha";
  ASSERT_EQ(write(other, half.data(), half.size()), static_cast<ssize_t>(half.size()));
  int errors[2];
  ASSERT_EQ(pipe(errors), 0);
  pid_t session = fork();
  if (session == 0) {
    close(other);
    dup2(errors[1], STDERR_FILENO);
    history_file file = started(path, 100);
    _exit(history_lines() == Lines{"echo old", "echo half"} ? 0 : 3);
  }
  ASSERT_GT(session, 0);
  close(errors[1]);
  for (time_t give_up = time(nullptr) + 20;
       !exclusive_lock_awaited(inode_of(path)) && time(nullptr) < give_up;)
    usleep(1000);
  ASSERT_EQ(write(other, "lf\n", 3), 3);
  close(other);
  std::string said;
  char buffer[512];
  for (ssize_t got; (got = read(errors[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, got);
  close(errors[0]);
  int status;
  ASSERT_EQ(waitpid(session, &status, 0), session);
  EXPECT_EQ(status, 0) << "3: the session did not load both commands";
  EXPECT_EQ(said, "");
}

// A trim rewrites the file the path names: through a symbolic link, which stays, and with the
// file's owner, group and mode.
TEST(HistoryFile, TrimRewritesTheFileAsItWas) {
  const struct {
    const char *name;
    bool linked;
    uid_t owner;
    gid_t group;
    mode_t mode;
  } cases[] = {
      {"a symbolic link to the file", true, geteuid(), getegid(), 0600},
      {"another user's file", false, 4321, 8765, 0640},
      {"another user's file behind a link", true, 4321, 8765, 0604},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.owner != geteuid() && geteuid() != 0)
      continue; // only the superuser hands a file to another user
    TempDir dir;
    std::string target = dir.path() + "/real", path = c.linked ? dir.path() + "/link" : target;
    Lines lines = numbered(0, 12);
    write_file(target, joined(lines));
    ASSERT_EQ(chown(target.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
    if (c.linked) {
      ASSERT_EQ(symlink("real", path.c_str()), 0);
    }
    history_file file = started(path, 3);
    record(&file, {"echo new"});
    struct stat named = {}, trimmed = {};
    ASSERT_EQ(lstat(path.c_str(), &named), 0);
    EXPECT_EQ(S_ISLNK(named.st_mode), c.linked);
    ASSERT_EQ(stat(target.c_str(), &trimmed), 0);
    EXPECT_EQ(commands_in(target), joined({lines[10], lines[11], "echo new"}));
    EXPECT_EQ(trimmed.st_uid, c.owner);
    EXPECT_EQ(trimmed.st_gid, c.group);
    EXPECT_EQ(trimmed.st_mode & 07777, c.mode);
    close(file.fd);
  }
}

// A trim that cannot be written (here: no name beside the file is short enough for its temporary
// file) is reported once, and tried again only once the file has doubled, not on every append.
TEST(HistoryFile, TrimThatFailsIsReportedOnceAndRetriedWhenTheFileDoubled) {
  TempDir dir;
  std::string path = dir.path() + "/" + std::string(NAME_MAX - 4, 'h');
  write_file(path, joined(Lines(12, "echo " + std::string(2000, 'z'))));
  history_file file = started(path, 3);
  testing::internal::CaptureStderr();
  record(&file, {"echo 12"}); // 13 lines: a trim, which fails
  std::vector<long> read_per_append;
  for (long n = 13; n < 27; n++) {
    long before = bytes_read();
    record(&file, {"echo " + std::to_string(n)});
    read_per_append.push_back(bytes_read() - before);
  }
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, "kivsh: " + path + ": File name too long; history is not trimmed\n");
  // Lines 14 to 26 need no trim; the 27th doubles the 13 the failed trim found.
  long file_size = static_cast<long>(read_file(path).size());
  for (size_t i = 0; i + 1 < read_per_append.size(); i++)
    EXPECT_LT(read_per_append[i], file_size / 2) << "append " << i << " read the whole file";
  EXPECT_GE(read_per_append.back(), file_size) << "the 27th line tried no trim";
  close(file.fd);
}

// A read that fails while a trim reads the file back leaves the file as it is, rather than taking
// the lines read before it for all there is to keep; the next append's trim keeps the newest.
TEST(HistoryFile, TrimThatCannotReadTheFileLeavesItAsItIs) {
  TempDir dir;
  std::string path = dir.path() + "/history";
  Lines lines = numbered(0, 11998);
  write_file(path, joined(lines));
  history_file file = started(path, 3000);
  record(&file, {"echo a"}); // the 11999th line: no trim yet
  ino_t before = inode_of(path);
  // Among the newest 3000 lines, and past the first block the trim reads back.
  failing_read_at = static_cast<off_t>(read_file(path).size()) - 70000;
  record(&file, {"echo b", "echo c"}); // past the 12000 lines that ask for a trim
  EXPECT_EQ(failing_read_at, -1) << "no read failed";
  failing_read_at = -1;
  EXPECT_EQ(inode_of(path), before);
  EXPECT_TRUE(commands_in(path) == joined(lines) + "echo a\necho b\necho c\n");
  record(&file, {"echo d"});
  Lines newest(lines.end() - 2996, lines.end());
  newest.insert(newest.end(), {"echo a", "echo b", "echo c", "echo d"});
  EXPECT_TRUE(commands_in(path) == joined(newest));
  close(file.fd);
}

// A trim removes what trims killed midway left beside the file, once it is a minute old, and
// nothing else.
TEST(HistoryFile, TrimRemovesStaleTemporaryFiles) {
  TempDir dir;
  std::string path = dir.path() + "/history";
  write_file(path, joined(numbered(0, 12)));
  const struct {
    const char *name;
    int age; // seconds
    bool stays;
  } files[] = {
      {"history.trim-Ab12Cd", 120, false}, {"history.trim-Xy34Zw", 5, true},
      {"history.trim-Ab12C", 120, true},   {"history.backup", 120, true},
      {"other.trim-Ab12Cd", 120, true},
  };
  for (const auto &f : files) {
    std::string name = dir.path() + "/" + f.name;
    write_file(name, "echo left\n");
    struct timespec times[2] = {{time(nullptr) - f.age, 0}, {time(nullptr) - f.age, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
  }
  history_file file = started(path, 3);
  record(&file, {"echo new"});
  Lines kept = numbered(10, 2);
  kept.push_back("echo new");
  EXPECT_EQ(commands_in(path), joined(kept));
  for (const auto &f : files)
    EXPECT_EQ(access((dir.path() + "/" + f.name).c_str(), F_OK) == 0, f.stays) << f.name;
  close(file.fd);
}

// An entry of several lines is one line of the file: a record's text, escaped, or in a file written
// before records a line marked by a leading '#' that no one-line entry has. Every line written
// before reads back as it was.
TEST(HistoryLines, EntriesOfSeveralLinesAreOneEscapedLine) {
  const struct {
    std::string entry, line;
  } cases[] = {
      {"echo a", "echo a"},
      {"echo a\\nb \\\\", "echo a\\nb \\\\"},
      {"if a\nthen b\nfi", "#if a\\nthen b\\nfi"},
      {"cat <<E\na\\nb \\\nE", "#cat <<E\\na\\\\nb \\\\\\nE"},
      {"a\n\n", "#a\\n\\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.entry);
    history_record read, written;
    history_record_read(c.line, &read);
    EXPECT_EQ(static_cast<int>(read.kind), static_cast<int>(record_kind::text));
    EXPECT_EQ(read.text, c.entry);
    written.kind = record_kind::command;
    written.id = "s:1";
    written.text = c.entry;
    std::string line = history_record_line(written);
    EXPECT_TRUE(history_line_writable(line)) << line;
    history_record_read(line, &read);
    EXPECT_EQ(read.text, c.entry);
  }
}

// Each kind of record reads back as written, whatever its fields hold; a line that is no record
// is a command alone, and a record that does not parse or comes from a later version is unreadable.
TEST(HistoryRecords, LinesReadBackAsTheirRecords) {
  history_record command;
  command.kind = record_kind::command;
  command.id = "0123456789abcdef:7";
  command.start_ms = 1766300000123;
  command.host = "box";
  command.folder = "/tmp/a\tb\\c";
  command.text = "if true\nthen echo 'a\tb' \\n\nfi";
  history_record end;
  end.kind = record_kind::end;
  end.id = command.id;
  end.status = 130;
  end.duration_ms = 2500;
  const struct {
    const char *name;
    std::string line;
    history_record record;
  } cases[] = {
      {"a command of several lines",
       "#\\1\tcmd\t0123456789abcdef:7\t1766300000123\tbox\t/tmp/a\\tb\\\\c\t"
       "if true\\nthen echo 'a\\tb' \\\\n\\nfi",
       command},
      {"its end", "#\\1\tend\t0123456789abcdef:7\t130\t2500", end},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(history_record_line(c.record), c.line);
    history_record read;
    history_record_read(c.line, &read);
    EXPECT_EQ(static_cast<int>(read.kind), static_cast<int>(c.record.kind));
    EXPECT_EQ(read.id, c.record.id);
    EXPECT_EQ(read.start_ms, c.record.start_ms);
    EXPECT_EQ(read.host, c.record.host);
    EXPECT_EQ(read.folder, c.record.folder);
    EXPECT_EQ(read.text, c.record.text);
    EXPECT_EQ(read.status, c.record.status);
    EXPECT_EQ(read.duration_ms, c.record.duration_ms);
    EXPECT_EQ(history_record_is_end(c.line), c.record.kind == record_kind::end);
  }
  const struct {
    const char *line;
    record_kind kind;
  } others[] = {
      {"echo plain \\n", record_kind::text},
      {"#\\2\tcmd\tid\t1\th\t/\techo later", record_kind::unreadable},
      {"#\\1\tcmd\tid\t1\th\t/", record_kind::unreadable},
      {"#\\1\tcmd\t\t1\th\t/\techo", record_kind::unreadable},
      {"#\\1\tcmd\tid\tsoon\th\t/\techo", record_kind::unreadable},
      {"#\\1\tend\tid\t256\t1", record_kind::unreadable},
      {"#\\1\tend\tid\t0\t1\textra", record_kind::unreadable},
      {"#\\1\tbegin\tid", record_kind::unreadable},
      {"#\\", record_kind::unreadable},
  };
  for (const auto &o : others) {
    SCOPED_TRACE(o.line);
    history_record read;
    history_record_read(o.line, &read);
    EXPECT_EQ(static_cast<int>(read.kind), static_cast<int>(o.kind));
    if (o.kind == record_kind::text) {
      EXPECT_EQ(read.text, o.line);
    }
  }
}

// A file of older lines, records, end records, lines no kivsh wrote and a record a write cut short
// at its end loads its commands in order, and the lines it leaves out get one warning that counts
// them.
TEST(HistoryFile, RecordsAndOlderLinesLoadAsCommandsWithOneWarning) {
  TempDir dir;
  std::string path = dir.path() + "/history";
  // A line longer than kivsh writes ends the load, which reads from the file's end.
  write_file(path, std::string(1 << 20, 'x') + "\necho old\n" +
                       "#\\1\tcmd\ts:1\t1766300000000\th\t/\tif a\\nthen b\\nfi\n"
                       "#\\1\tend\ts:1\t0\t12\n"
                       "#\\9\tcmd\ts:2\t1766300000000\th\t/\techo later\n" +
                       "echo a" + '\0' + "b\n" + "#\\1\tcmd\ts:3\t1766300000001\th\t/\techo new\n" +
                       "#\\1\tcmd\ts:4\t1766300000002\th\t/\techo cu");
  testing::internal::CaptureStderr();
  history_file file = started(path, 100);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kivsh: " + path + ": 4 lines that hold no command kivsh can read left out\n");
  EXPECT_EQ(history_lines(), (Lines{"echo old", "if a\nthen b\nfi", "echo new"}));
  close(file.fd);
}

// Each command recorded is a record of its own with a fresh id, its start time, host and folder,
// written before it ends; its end is a second record naming it, with its status and duration.
TEST(HistoryFile, CommandsAreRecordedWithTheirStartAndTheirEnd) {
  TempDir dir;
  std::string path = dir.path() + "/history";
  write_file(path, "echo old\n");
  history_file file = started(path, 100);
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  long long before = now.tv_sec * 1000LL + now.tv_nsec / 1000000;
  record(&file, {"echo a"});
  usleep(50000);
  history_file_command_ended(&file, 3);
  record(&file, {"printf '%s\\n' a\\\nb"});
  history_file_command_ended(&file, 0);
  history_file_command_ended(&file, 1); // no command waits for its end
  clock_gettime(CLOCK_REALTIME, &now);
  long long after = now.tv_sec * 1000LL + now.tv_nsec / 1000000;
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  char *here = getcwd(nullptr, 0);
  std::string folder = here;
  free(here);

  std::string text = read_file(path);
  std::vector<history_record> records;
  for (size_t begin = text.find('\n') + 1; begin < text.size();) {
    size_t end = text.find('\n', begin);
    records.emplace_back();
    history_record_read(std::string_view(text).substr(begin, end - begin), &records.back());
    begin = end + 1;
  }
  ASSERT_EQ(records.size(), 4u) << text;
  const struct {
    record_kind kind;
    std::string text;
    int status;
  } expected[] = {{record_kind::command, "echo a", 0},
                  {record_kind::end, "", 3},
                  {record_kind::command, "printf '%s\\n' a\\\nb", 0},
                  {record_kind::end, "", 0}};
  for (size_t i = 0; i < records.size(); i++) {
    SCOPED_TRACE(i);
    const history_record &r = records[i];
    EXPECT_EQ(static_cast<int>(r.kind), static_cast<int>(expected[i].kind));
    EXPECT_EQ(r.text, expected[i].text);
    EXPECT_EQ(r.status, expected[i].status);
    if (r.kind == record_kind::command) {
      EXPECT_GE(r.start_ms, before);
      EXPECT_LE(r.start_ms, after);
      EXPECT_EQ(r.host, host);
      EXPECT_EQ(r.folder, folder);
    } else {
      EXPECT_EQ(r.id, records[i - 1].id) << "the end names its command";
    }
  }
  EXPECT_NE(records[0].id, records[2].id);
  EXPECT_GE(records[1].duration_ms, 50);
  EXPECT_LT(records[3].duration_ms, 50);
  // Another session's ids are its own.
  history_file other = started(path, 100);
  record(&other, {"echo b"});
  history_record last;
  std::string all = read_file(path);
  history_record_read(
      std::string_view(all).substr(all.rfind('\n', all.size() - 2) + 1,
                                   all.size() - all.rfind('\n', all.size() - 2) - 2),
      &last);
  EXPECT_EQ(last.text, "echo b");
  EXPECT_NE(last.id.substr(0, last.id.find(':')), records[0].id.substr(0, records[0].id.find(':')));
  close(file.fd);
  close(other.fd);
}

// A trim that would keep the end of a command it drops drops that end too: the end of the oldest
// kept, or another session's that ended after it began. A record cut short is no command to keep.
TEST(HistoryFile, TrimLeavesNoEndWithoutItsCommand) {
  auto command = [](const std::string &id, const std::string &text) {
    return "#\\1\tcmd\t" + id + "\t1\th\t/\t" + text + "\n";
  };
  auto end = [](const std::string &id) { return "#\\1\tend\t" + id + "\t0\t1\n"; };
  std::string one_session;
  for (int i = 0; i < 6; i++)
    one_session += command("s:" + std::to_string(i), "echo " + std::to_string(i)) +
                   end("s:" + std::to_string(i));
  // 4500 commands with their ends, of which a trim keeps the newest 1999 and the new one: the kept
  // lines take several of the blocks they are copied in, and they hold the end of another
  // session's command that the trim drops, a torn record, and a command that ends blocks later.
  std::string many, many_after;
  for (int i = 0; i < 4500; i++) {
    std::string id = "s:" + std::to_string(i),
                text = "echo " + std::to_string(i) + " " + std::string(100, 'x');
    many += (i == 3500 ? "#\\1\tcmd\tc:1\t1\th" : "") + command(id, text) + end(id);
    if (i >= 2501)
      many_after += text + "\n" + end(id);
    if (i == 100)
      many += command("a:1", "echo a1");
    if (i == 4000)
      many += end("a:1");
    if (i == 2600) {
      many += command("b:1", "echo b1");
      many_after += "echo b1\n";
    }
    if (i == 4400) {
      many += end("b:1");
      many_after += end("b:1");
    }
  }
  const struct {
    const char *name;
    std::string lines;
    long keep;
    std::string after; // as commands_in shows it, "echo new" recorded at its end
  } cases[] = {
      {"one session's", one_session, 3,
       "echo 4\n#\\1\tend\ts:4\t0\t1\necho 5\n#\\1\tend\ts:5\t0\t1\necho new\n"},
      {"another session's command ending amid the newest",
       command("a:1", "echo a1") + command("b:1", "echo b1") + end("b:1") +
           command("b:2", "echo b2") + end("b:2") + command("b:3", "echo b3") + end("a:1") +
           end("b:3"),
       2, "echo b3\n#\\1\tend\tb:3\t0\t1\necho new\n"},
      {"a record cut short, another glued onto it",
       command("b:1", "echo b1") + end("b:1") + command("b:2", "echo b2") + end("b:2") +
           command("b:3", "echo b3") + end("b:3") + "#\\1\tcmd\tc:1\t1\th" +
           command("b:4", "echo b4") + end("b:4"),
       2, "echo b4\n#\\1\tend\tb:4\t0\t1\necho new\n"},
      {"kept lines over several blocks", many, 2001, many_after + "echo new\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path() + "/history";
    write_file(path, c.lines);
    testing::internal::CaptureStderr();
    history_file file = started(path, c.keep);
    testing::internal::GetCapturedStderr();
    record(&file, {"echo new"});
    EXPECT_EQ(commands_in(path), c.after);
    close(file.fd);
  }
}

// A command whose record a trim dropped while it ran gets no end record, which would name nothing.
TEST(HistoryFile, EndOfACommandATrimDroppedIsLeftOut) {
  TempDir dir;
  std::string path = dir.path() + "/history";
  history_file running = started(path, 2);
  record(&running, {"sleep 9"});
  std::string id = running.running;
  history_file other = started(path, 2);
  // Four commands make the file pass eight lines, and the trim keeps two; the fifth leaves room
  // for the end without another trim.
  for (int n = 0; n < 5; n++) {
    other.recorded_until = history_base + history_length;
    record(&other, {"echo " + std::to_string(n)});
    history_file_command_ended(&other, 0);
  }
  ASSERT_EQ(read_file(path).find(id), std::string::npos) << "a trim dropped the command";
  history_file_command_ended(&running, 0);
  EXPECT_EQ(read_file(path).find(id), std::string::npos);
  close(running.fd);
  close(other.fd);
}

// A running command whose record another session's trim kept gets its end record, however far
// before the file's end the trim left the record: here behind more than a block of that session's
// longer commands.
TEST(HistoryFile, EndOfACommandATrimKeptIsRecorded) {
  TempDir dir;
  std::string path = dir.path() + "/history";
  write_file(path, joined(numbered(0, 3995)));
  history_file running = started(path, 1000);
  record(&running, {"sleep 9"});
  std::string id = running.running;
  history_file other = started(path, 1000);
  ino_t before = inode_of(path);
  // The third command passes the 4000 lines that ask for a trim, which keeps the newest 1000
  // commands, "sleep 9" among them, with some 90 KB after it.
  for (int n = 0; n < 3; n++) {
    other.recorded_until = history_base + history_length;
    record(&other, {"echo " + std::to_string(n) + std::string(30000, 'x')});
    history_file_command_ended(&other, 0);
  }
  ASSERT_NE(inode_of(path), before) << "no trim";
  ASSERT_NE(read_file(path).find("\tcmd\t" + id + "\t"), std::string::npos);
  history_file_command_ended(&running, 0);
  std::string text = read_file(path);
  size_t last = text.rfind('\n', text.size() - 2) + 1;
  history_record end;
  history_record_read(std::string_view(text).substr(last, text.size() - 1 - last), &end);
  EXPECT_EQ(static_cast<int>(end.kind), static_cast<int>(record_kind::end));
  EXPECT_EQ(end.id, id);
  close(running.fd);
  close(other.fd);
}

// A record that another session leaves unended while a trim waits for the lock is not kept (that
// session writes it again into the new file), and counts for none of the commands kept: the trim
// keeps the newest three whole.
TEST(HistoryFile, TrimLeavesOutARecordLeftUnendedAtTheEnd) {
  std::string lines;
  for (int i = 0; i < 6; i++)
    lines += "#\\1\tcmd\ts:" + std::to_string(i) + "\t1\th\t/\techo " + std::to_string(i) +
             "\n#\\1\tend\ts:" + std::to_string(i) + "\t0\t1\n";
  TempDir dir;
  std::string path = dir.path() + "/history";
  write_file(path, lines);
  history_file file = started(path, 3);
  int other = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_SH), 0);
  std::thread session([&] { record(&file, {"echo new"}); }); // the 13th line: a trim
  for (time_t give_up = time(nullptr) + 20;
       !exclusive_lock_awaited(inode_of(path)) && time(nullptr) < give_up;)
    usleep(1000);
  const std::string half = "#\\1\tcmd\tc:1\t1\th\t/\techo ha";
  EXPECT_EQ(write(other, half.data(), half.size()), static_cast<ssize_t>(half.size()));
  flock(other, LOCK_UN);
  session.join();
  close(other);
  EXPECT_EQ(commands_in(path),
            "echo 4\n#\\1\tend\ts:4\t0\t1\necho 5\n#\\1\tend\ts:5\t0\t1\necho new\n");
  close(file.fd);
}

// A trim reads the file back from its end as far as its newest commands reach, however many end
// records follow them, and looks through the rest only for lines kivsh would not write: a file
// that holds one anywhere, far before what the end's reads reach, is left as it is.
TEST(HistoryFile, TrimReadsFromTheEndAndLeavesForeignFilesWhole) {
  std::string ends;
  for (int i = 0; i < 12; i++)
    ends += "#\\1\tend\ts:9\t0\t1\n";
  std::string older = joined(numbered(1, 30));
  const std::string nul("echo a\0b\n", 9);
  const struct {
    const char *name;
    std::string before, after;
  } cases[] = {
      {"end records past the first read",
       joined(numbered(1, 6)) + "#\\1\tcmd\ts:9\t1\th\t/\techo a\n" + ends,
       "echo a\n" + ends + "echo new\n"},
      {"a NUL byte in the first line", std::string("echo a\0b\n", 9) + older,
       std::string("echo a\0b\n", 9) + older + "echo new\n"},
      {"a NUL byte among the newest commands, past the first read",
       joined(numbered(1, 6)) + "#\\1\tcmd\ts:9\t1\th\t/\techo a\n" + nul + ends,
       joined(numbered(1, 6)) + "echo a\n" + nul + ends + "echo new\n"},
      {"a first line longer than kivsh writes", std::string(70000, 'x') + "\n" + older,
       std::string(70000, 'x') + "\n" + older + "echo new\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path() + "/history";
    write_file(path, c.before);
    history_file file = started(path, 2);
    record(&file, {"echo new"}); // past the eight lines that ask for a trim
    std::string after = commands_in(path);
    EXPECT_TRUE(after == c.after) << after.substr(0, 300);
    close(file.fd);
  }
}

// The newlines before a line's start are counted, however closely they follow each other and
// wherever the blocks the file is read in end.
TEST(HistoryLines, EveryNewlineIsCounted) {
  std::string long_lines;
  for (int n = 0; n < 3000; n++)
    long_lines += std::string(n % 97, 'x') + "\n";
  const struct {
    const char *name;
    std::string text;
  } cases[] = {
      {"no newline", "echo a"},
      {"300 empty lines", std::string(300, '\n')},
      {"three blocks of empty lines", std::string(3 * 65536 + 5, '\n')},
      {"lines of 0 to 96 bytes", long_lines},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path() + "/history";
    write_file(path, c.text);
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    off_t end = c.text.rfind('\n') + 1; // where the last line begins
    bool foreign = false;
    EXPECT_EQ(history_count_lines(fd, end, &foreign),
              std::count(c.text.begin(), c.text.end(), '\n'));
    EXPECT_FALSE(foreign);
    close(fd);
  }
}

// A machine's file in the folder: named by an id made once and kept beside the folder, so that a
// second machine sharing the folder (here through a link, as a sync would share it) has a file of
// its own. A session reads every file, merged by time, each record once: a copy of another
// machine's file or a sync tool's conflict copy adds nothing, a hidden file is a sync tool's and
// unread, and the older one-line file comes first. A trim rewrites only the machine's own file.
TEST(HistoryFolder, MachinesAppendToTheirOwnFilesAndSessionsReadTheirUnion) {
  TempDir dir;
  std::string folder = dir.path() + "/a/kivsh/";
  ASSERT_EQ(mkdir((dir.path() + "/b").c_str(), 0700), 0);
  ASSERT_EQ(symlink("../a/kivsh", (dir.path() + "/b/kivsh").c_str()), 0);
  std::string on_a = folder, on_b = dir.path() + "/b/kivsh/";
  clear_history();
  history_file a, b;
  history_file_start(&a, true, on_a, 3);
  write_file(folder + "history", "echo old\n");
  history_file_start(&b, true, on_b, 3);
  // Both sessions share this process's history list: each records only what it adds itself.
  auto record_on = [](history_file *file, const std::string &entry) {
    file->recorded_until = history_base + history_length;
    record(file, {entry});
  };
  std::string id_a = read_file(dir.path() + "/a/kivsh-machine-id");
  std::string id_b = read_file(dir.path() + "/b/kivsh-machine-id");
  ASSERT_EQ(id_a.size(), 33u);
  EXPECT_NE(id_a, id_b);
  EXPECT_EQ(a.path, folder + "history-" + id_a.substr(0, 32));
  EXPECT_EQ(b.path, on_b + "history-" + id_b.substr(0, 32));
  for (const char *n : {"1", "2", "3"}) {
    record_on(&a, std::string("echo a") + n);
    history_file_command_ended(&a, 0);
    usleep(3000);
    record_on(&b, std::string("echo b") + n);
    usleep(3000);
  }
  std::string b_file = read_file(b.path);
  write_file(b.path + ".sync-conflict-20261221-090000-ABCDEFG", b_file);
  write_file(folder + "copy of b", b_file);
  write_file(folder + ".syncthing.history.tmp", "#\\1\tcmd\tx:1\t1\th\t/\techo hidden\n");

  history_file again = started(on_a, 100);
  EXPECT_EQ(history_lines(),
            (Lines{"echo old", "echo a1", "echo b1", "echo a2", "echo b2", "echo a3", "echo b3"}));
  history_file other_machine = started(on_b, 100);
  EXPECT_EQ(history_lines(),
            (Lines{"echo old", "echo a1", "echo b1", "echo a2", "echo b2", "echo a3", "echo b3"}));
  EXPECT_EQ(read_file(dir.path() + "/a/kivsh-machine-id"), id_a) << "the id is made once";

  // Three commands kept: the 13th line of a's file, echo a7, passes four lines for each, and only
  // that file is trimmed, to its newest three commands with their ends.
  for (int n = 4; n <= 6; n++) {
    record_on(&a, "echo a" + std::to_string(n));
    history_file_command_ended(&a, 0);
  }
  record_on(&a, "echo a7");
  Lines kept = commands_of_lines(read_file(a.path));
  EXPECT_EQ(kept, (Lines{"echo a5", "(end)", "echo a6", "(end)", "echo a7"}));
  EXPECT_EQ(read_file(b.path), b_file);
  EXPECT_EQ(read_file(folder + "history"), "echo old\n");
  for (history_file *file : {&a, &b, &again, &other_machine})
    close(file->fd);
}

// The id file is made whole once; one that holds something else is not overwritten, and the
// history is not saved.
TEST(HistoryFolder, MachineIdIsKeptOnceAndAForeignOneIsLeftAlone) {
  TempDir dir;
  std::string id_path = dir.path() + "/kivsh-machine-id";
  std::string first = history_machine_file("/f/", id_path);
  ASSERT_EQ(first.size(), std::string("/f/history-").size() + 32) << first;
  EXPECT_EQ(history_machine_file("/f/", id_path), first);
  EXPECT_EQ(read_file(id_path), first.substr(first.size() - 32) + "\n");
  write_file(id_path, "not an id\n");
  EXPECT_EQ(history_machine_file("/f/", id_path), "");
  EXPECT_EQ(read_file(id_path), "not an id\n");
}

} // namespace

// Commands of the same millisecond on two machines are merged alike on both, whichever file each
// reads first, and a session's own commands keep their order past its ninth.
TEST(HistoryFolder, CommandsOfTheSameMillisecondMergeAlikeOnEveryMachine) {
  TempDir dir;
  std::string folder = dir.path() + "/a/kivsh/";
  ASSERT_EQ(mkdir((dir.path() + "/a").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir.path() + "/b").c_str(), 0700), 0);
  ASSERT_EQ(symlink("../a/kivsh", (dir.path() + "/b/kivsh").c_str()), 0);
  const std::string a_id(32, 'a'), b_id(32, 'b');
  write_file(dir.path() + "/a/kivsh-machine-id", a_id + "\n");
  write_file(dir.path() + "/b/kivsh-machine-id", b_id + "\n");
  write_file(folder + "history-" + a_id, "#\\1\tcmd\tf2:1\t5000\ta\t/\techo a\n");
  write_file(folder + "history-" + b_id, "#\\1\tcmd\t1f:9\t5000\tb\t/\techo b9\n"
                                         "#\\1\tcmd\t1f:10\t5000\tb\t/\techo b10\n");
  for (const std::string &side : {folder, dir.path() + "/b/kivsh/"}) {
    SCOPED_TRACE(side);
    history_file file = started(side, 100);
    EXPECT_EQ(history_lines(), (Lines{"echo b9", "echo b10", "echo a"}));
    close(file.fd);
  }
}

namespace {

// Only the commands that can be among the newest kept are read whole, wherever they lie: here
// spread over two other machines' files, with two of them started in the same millisecond, of
// which the merge keeps the later.
TEST(HistoryFolder, LoadsTheNewestCommandsOfAllTheFiles) {
  TempDir dir;
  std::string folder = dir.path() + "/kivsh/";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  auto commands = [](const std::string &session, std::vector<int> starts) {
    std::string text;
    for (int start : starts)
      text += "#\\1\tcmd\t" + session + ":" + std::to_string(start) + "\t" + std::to_string(start) +
              "\th\t/\techo " + session + std::to_string(start) + "\n" + "#\\1\tend\t" + session +
              ":" + std::to_string(start) + "\t0\t1\n";
    return text;
  };
  write_file(folder + "history", "echo old\n");
  write_file(folder + "history-b", commands("b", {1, 4, 7, 9, 10}));
  write_file(folder + "history-c", commands("c", {2, 3, 5, 7, 8}));
  history_file file = started(folder, 4);
  EXPECT_EQ(history_lines(), (Lines{"echo c7", "echo c8", "echo b9", "echo b10"}));
  close(file.fd);
}

} // namespace
