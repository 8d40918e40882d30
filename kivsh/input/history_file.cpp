#include "input/history_file.h"
#include "error.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "input/readline_link.h"

#include "input/history_folder.h"
#include "input/history_lines.h"
#include "input/history_records.h"
#include "private_descriptor.h"

namespace {

const long kDefaultSize = 10000;
// Each command takes two lines of the file: its record and the record of its end.
const long kLinesPerCommand = 2;
// A trim writes into `path` + kTemporary + six random characters, then renames it over the path.
const char kTemporary[] = ".trim-";
// A temporary file this old was left by a trim that never ended: no trim takes that long.
const time_t kStaleSeconds = 60;
// The file's end read to find its last line: more than any line kivsh writes.
const off_t kBlock = 128 * 1024;

void warn(const std::string &path, const char *why, const char *outcome = "is not saved") {
  report_error("%s: %s; history %s", path.c_str(), why, outcome);
}

bool same_file(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Creates the folders leading to `path` that are missing, 0700 as private state wants.
void make_folders(const std::string &path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
}

// Opens the file for appending on a descriptor kivsh keeps for itself, which neither its own
// output nor a script's redirections reach. -1 with errno set on failure.
int open_for_append(const std::string &path, bool create) {
  return keep_private(open(
      path.c_str(), O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0600));
}

// Newlines in [file->counted, size) join the count.
void count_new_lines(history_file *file, off_t size) {
  if (size <= file->counted)
    return;
  std::string bytes;
  if (history_read_range(file->fd, file->counted, size, &bytes)) {
    file->lines += std::count(bytes.begin(), bytes.end(), '\n');
    file->counted = size;
  }
}

// Writes all of `bytes` at fd's offset. False with errno set when a write fails.
bool write_all(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return false;
    done += put;
  }
  return true;
}

// Whether the file's last line is unended and not a record of kivsh's: a record left unended is
// one a killed session's write cut short, which the next append is glued onto and its reader and
// the trim leave out.
bool unended_by_another(int fd) {
  struct stat held;
  char last = '\n';
  if (fstat(fd, &held) != 0 || held.st_size == 0 || pread(fd, &last, 1, held.st_size - 1) != 1 ||
      last == '\n')
    return false;
  std::string block;
  off_t from = std::max<off_t>(0, held.st_size - kBlock);
  if (!history_read_range(fd, from, held.st_size, &block))
    return false;
  size_t newline = block.rfind('\n');
  if (newline == std::string::npos && from > 0)
    return true; // longer than any line kivsh writes
  return !history_record_begins(
      std::string_view(block).substr(newline == std::string::npos ? 0 : newline + 1));
}

// Ends the file's last line when something other than kivsh left it unended, so that the next
// entry is a line of its own. Decided once for each file opened, under the exclusive lock: an
// append that looked at the end every time could find another session's entry half written.
void end_last_line(int fd) {
  if (!unended_by_another(fd))
    return;
  while (flock(fd, LOCK_EX) != 0)
    if (errno != EINTR)
      return;
  if (unended_by_another(fd))
    write_all(fd, "\n");
  flock(fd, LOCK_UN);
}

// Opens the path afresh after another session renamed its trimmed file over it, and counts the
// lines of the new file as far as a trim needs to know. False when it cannot be opened.
bool reopen(history_file *file) {
  int fd = open_for_append(file->path, true);
  if (fd < 0)
    return false;
  close(file->fd);
  file->fd = fd;
  file->replaced = true;
  struct stat now;
  fstat(fd, &now);
  bool foreign = false;
  file->trim_above = 2 * file->keep;
  file->lines = history_read_tail(fd, now.st_size, file->trim_above, nullptr, &foreign);
  file->counted = now.st_size;
  file->trimmable = file->trimmable && !foreign;
  end_last_line(fd);
  return true;
}

// Takes the lock of `operation` on the file now at the path, reopening it as often as a trim
// renamed another file there meanwhile. False when the path cannot be opened.
bool lock_current(history_file *file, int operation) {
  for (;;) {
    while (flock(file->fd, operation) != 0)
      if (errno != EINTR)
        return false;
    struct stat held, named;
    if (fstat(file->fd, &held) == 0 && stat(file->path.c_str(), &named) == 0 &&
        same_file(held, named))
      return true;
    flock(file->fd, LOCK_UN);
    if (!reopen(file))
      return false;
  }
}

// Why a write to a regular file stopped short at offset `end` without an error: the file size
// limit when `end` reached it, else a full disk.
int cut_short_reason(off_t end) {
  struct rlimit limit;
  return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                 static_cast<rlim_t>(end) >= limit.rlim_cur
             ? EFBIG
             : ENOSPC;
}

// Overwrites [from, from + size) of fd with newlines, which load as no entry.
void blank(int fd, off_t from, size_t size) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0)
    return;
  if (lseek(fd, from, SEEK_SET) == from)
    write_all(fd, std::string(size, '\n'));
  fcntl(fd, F_SETFL, flags);
}

// Appends `bytes` to fd, open on `path`, whole or not at all while the caller holds the shared
// lock. One write adds them as one piece amid other sessions' appends; one cut short (a full
// disk, the file size limit) is finished or taken back under the exclusive lock, with no other
// session writing: cut off when it ends the file, else blanked, as taking it out would take the
// entries after it. Taking the exclusive lock lets go of the shared one for a moment, in which a
// trim may replace the file, leaving the part written out: then errno is ESTALE. False with errno
// set when the entries are not in the file.
bool append_whole(int fd, const std::string &path, std::string_view bytes) {
  ssize_t put;
  do
    put = write(fd, bytes.data(), bytes.size());
  while (put < 0 && errno == EINTR);
  if (put == static_cast<ssize_t>(bytes.size()))
    return true;
  if (put < 0)
    return false;
  off_t end = lseek(fd, 0, SEEK_CUR);
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct stat held, named;
  if (fstat(fd, &held) == 0 && (stat(path.c_str(), &named) != 0 || !same_file(held, named))) {
    errno = ESTALE;
    return false;
  }
  if (fstat(fd, &held) != 0 || held.st_size != end) {
    blank(fd, end - put, put);
    errno = cut_short_reason(end);
    return false;
  }
  if (write_all(fd, bytes.substr(put)))
    return true;
  int why = errno;
  while (ftruncate(fd, end - put) != 0 && errno == EINTR) {
  }
  errno = why;
  return false;
}

// Removes the temporary files beside `target` that trims killed midway left, once they are stale.
void remove_stale_temporaries(const std::string &target) {
  size_t slash = target.find_last_of('/');
  std::string folder = target.substr(0, slash + 1);
  std::string prefix = target.substr(slash + 1) + kTemporary;
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr)
    return;
  time_t stale = time(nullptr) - kStaleSeconds;
  while (const dirent *entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    struct stat found;
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
        fstatat(dirfd(dir), entry->d_name, &found, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(found.st_mode) && found.st_mtime < stale)
      unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

// What a rewrite keeps of the lines it is given in their order: not what writes cut short left
// (the torn start of a record another is glued onto, a record unended at the end, which its
// session finishes or writes again, and the empty lines one was blanked with), nor the end records
// of commands it did not keep (another session's command can end after one kept began), so that
// every end kept has its command before it. The commands kept are known by their ids' hashes: a
// part of a file read a block at a time does not stay in memory, and two ids of 10,000 share a hash
// about once in 10^11 rewrites, which then keep one end record that names nothing.
struct line_keeper {
  std::unordered_set<size_t> commands;
};

// Whether `line` is kept, and the part of it that is. `unended_last`: it ends the lines unended.
bool keep_line(line_keeper *keeper, std::string_view *line, bool unended_last) {
  for (size_t glued; (glued = history_record_glued(*line)) != std::string_view::npos;)
    line->remove_prefix(glued);
  if (line->empty() || (unended_last && history_record_begins(*line)))
    return false;
  size_t id = std::hash<std::string_view>()(history_record_id(*line));
  if (history_record_is_end(*line))
    return keeper->commands.count(id) != 0;
  if (!history_record_id(*line).empty())
    keeper->commands.insert(id);
  return true;
}

// Leaves in *lines the lines keep_line keeps from offset `from` on, in place, each ended.
void keep_lines(std::string *lines, size_t from) {
  std::string &text = *lines;
  line_keeper keeper;
  size_t out = 0; // what is kept so far ends here, at or before the line read
  for (size_t begin = from, end; begin < text.size(); begin = end + 1) {
    end = std::min(text.find('\n', begin), text.size());
    std::string_view line(text.data() + begin, end - begin);
    if (!keep_line(&keeper, &line, end == text.size()))
      continue;
    memmove(&text[out], line.data(), line.size());
    out += line.size();
    if (out < text.size())
      text[out] = '\n';
    out++;
  }
  text.resize(out, '\n'); // the newline of an unended last line kept, when there was none
}

// Writes to `to` the lines keep_line keeps of [begin, end) of `from`, a block at a time, each
// ended. False with errno set when a read or a write fails.
bool write_kept(int from, off_t begin, off_t end, int to) {
  line_keeper keeper;
  std::string block, kept;
  for (off_t at = begin; at < end;) {
    errno = EIO;
    if (!history_read_range(from, at, std::min<off_t>(end, at + kBlock), &block) || block.empty())
      return false;
    // A block is taken as far as its last newline, the part's last as far as it goes.
    bool last = at + static_cast<off_t>(block.size()) == end;
    size_t used = last ? block.size() : block.rfind('\n') + 1;
    if (used == 0)
      return false; // a line longer than a block, which no file a trim rewrites holds
    for (size_t line_begin = 0, line_end; line_begin < used; line_begin = line_end + 1) {
      line_end = std::min(block.find('\n', line_begin), used);
      std::string_view line(block.data() + line_begin, line_end - line_begin);
      if (keep_line(&keeper, &line, line_end == used && block[used - 1] != '\n'))
        kept.append(line).push_back('\n');
    }
    at += used;
    if (kept.size() >= static_cast<size_t>(kBlock) || at == end) {
      if (!write_all(to, kept))
        return false;
      kept.clear();
    }
  }
  return true;
}

// Writes the lines write_kept keeps of [begin, held.st_size) of `from` to a fresh file beside
// `target` with the owner, group and mode of `held`, synced, and renames it over `target`. False
// with errno set when a step fails. The file is synced before the rename, so that a crash never
// leaves the path naming lines that are not on disk; the folder is not: a crash that loses the
// rename leaves the old file at the path, which holds every line the new one does, and loses with
// it only the appends made since, which kivsh never syncs and a crash can lose anyway (the file
// system commits the rename with them within seconds).
bool replace_file(const std::string &target, const struct stat &held, int from, off_t begin) {
  std::string temporary = target + kTemporary + "XXXXXX";
  int fd = mkostemp(&temporary[0], O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat made;
  bool written = fstat(fd, &made) == 0 &&
                 ((made.st_uid == held.st_uid && made.st_gid == held.st_gid) ||
                  fchown(fd, held.st_uid, held.st_gid) == 0) &&
                 fchmod(fd, held.st_mode & 07777) == 0 &&
                 write_kept(from, begin, held.st_size, fd) && fsync(fd) == 0;
  int why = errno;
  written = close(fd) == 0 && written;
  if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
    why = written ? errno : why;
    unlink(temporary.c_str());
    errno = why;
    return false;
  }
  return true;
}

// The file a trim rewrites: the end of the path's symbolic links, so that they stay links.
std::string trim_target(const std::string &path) {
  char *resolved = realpath(path.c_str(), nullptr);
  std::string target = resolved != nullptr ? resolved : path;
  free(resolved);
  return target;
}

// Reads `lines` back until they hold the newest `commands` commands, each with the end records
// after it, so that none names nothing, and puts where they begin in *begin (the lines' start
// when they hold fewer). Only lines that keep_line keeps and a load reads a command from count:
// not empty lines, nor a record left unended at the end. At a line kivsh would not write, *foreign
// becomes true instead. False when a read fails.
bool kept_begin(history_lines_back *lines, long commands, off_t *begin, bool *foreign) {
  *begin = lines->from + lines->bytes.size();
  long found = 0;
  std::string_view line;
  for (bool last = true; found < commands && history_line_back(lines, &line); last = false) {
    if (!history_line_writable(line)) {
      *foreign = true;
      return true;
    }
    *begin = lines->line_at;
    bool cut_short = last && lines->unended && history_record_begins(line);
    found += !line.empty() && !history_record_is_end(line) && !cut_short;
  }
  *foreign = lines->too_long;
  return found == commands || *foreign || *begin == lines->begin;
}

// Under the exclusive lock: rewrites the file to its newest commands, as many as it loads, unless
// it holds lines kivsh would not write, which are left as they are for whoever wrote them. The
// lines kept are found from the file's end, the rest only looked through, and the kept ones
// copied, a block at a time. A rewrite that fails is reported once, and not tried again before
// the file has doubled.
void trim(history_file *file) {
  if (!lock_current(file, LOCK_EX))
    return;
  // The lines counted back from the end are enough to know that a trim is due; another session's
  // trim, which the lock finds, leaves too few.
  if (file->lines <= file->trim_above) {
    flock(file->fd, LOCK_UN);
    return;
  }
  struct stat held;
  off_t begin = 0;
  bool foreign = false;
  bool found = fstat(file->fd, &held) == 0;
  if (found) {
    history_lines_back lines;
    history_lines_back_open(&lines, file->fd, 0, held.st_size);
    found = kept_begin(&lines, file->keep / kLinesPerCommand, &begin, &foreign);
  }
  if (!found || (!foreign && history_count_lines(file->fd, begin, &foreign, false) < 0)) {
    flock(file->fd, LOCK_UN);
    return;
  }
  file->trimmable = !foreign;
  if (file->trimmable) {
    std::string target = trim_target(file->path);
    remove_stale_temporaries(target);
    if (replace_file(target, held, file->fd, begin)) {
      flock(file->fd, LOCK_UN);
      reopen(file);
      return;
    }
    if (!file->trim_reported)
      warn(file->path, strerror(errno), "is not trimmed");
    file->trim_reported = true;
    // Counted whole this once, so that the next try waits for the file to double.
    if (long lines = history_count_lines(file->fd, held.st_size, &foreign); lines >= 0) {
      file->lines = lines;
      file->counted = held.st_size;
    }
    file->trim_above = 2 * file->lines;
  }
  flock(file->fd, LOCK_UN);
}

// Names the file as `name` says in the warning, and goes on without it.
void give_up(history_file *file, const std::string &name, const char *why) {
  warn(name, why);
  close(file->fd);
  file->fd = -1;
}

// A name for this session that no other session on any machine has: 64 random bits in hex.
std::string new_session_id() {
  unsigned long long bits = 0;
  if (getrandom(&bits, sizeof bits, 0) != sizeof bits) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    bits = (static_cast<unsigned long long>(now.tv_nsec) << 32) ^ now.tv_sec ^
           (static_cast<unsigned long long>(getpid()) << 16);
  }
  char text[17];
  snprintf(text, sizeof text, "%016llx", bits);
  return text;
}

long long milliseconds(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

std::string host_name() {
  char name[HOST_NAME_MAX + 1] = "";
  gethostname(name, sizeof name - 1);
  return name;
}

std::string current_folder() {
  char *here = getcwd(nullptr, 0);
  std::string folder = here != nullptr ? here : "";
  free(here);
  return folder;
}

// A file's newest lines, as far back as its newest commands a session keeps.
struct file_tail {
  std::string name; // as warnings name the file
  history_span span;
  long newlines = 0;     // in the span, as history_read_tail counts them
  bool too_long = false; // the read ended at a line too long for kivsh
};

// Finds where the file open on fd, `size` bytes long, holds its newest `keep` commands, reading it
// back from its end.
file_tail read_tail(std::string name, int fd, off_t size, long keep) {
  file_tail tail{std::move(name), {fd, size, size}};
  tail.newlines =
      history_read_tail(fd, size, kLinesPerCommand * keep, &tail.span.begin, &tail.too_long);
  return tail;
}

// Appends the newest `keep` commands of `tail` started at `since` or later (any for LLONG_MIN) to
// *commands, and counts the lines it leaves out (a line too long for kivsh that ended the read
// among them) in one warning naming the file, added to *warnings.
void read_commands(const file_tail &tail, long keep, long long since, bool *foreign,
                   std::vector<history_command> *commands, std::vector<std::string> *warnings) {
  long unreadable = tail.too_long +
                    history_read_commands(tail.span, tail.newlines, keep, since, foreign, commands);
  *foreign = *foreign || tail.too_long;
  if (unreadable != 0)
    warnings->push_back(tail.name + ": " + std::to_string(unreadable) +
                        (unreadable == 1 ? " line that holds" : " lines that hold") +
                        " no command kivsh can read left out");
}

// Whether the file open on fd holds the record of the command with id `id`, looked for from the
// end, where a running command's record is.
bool holds_command(int fd, const std::string &id) {
  struct stat held;
  if (fstat(fd, &held) != 0)
    return false;
  std::string record = "\tcmd\t" + id + "\t";
  history_lines_back lines;
  history_lines_back_open(&lines, fd, 0, held.st_size);
  for (std::string_view line; history_line_back(&lines, &line);)
    if (line.find(record) != std::string_view::npos)
      return true;
  return false;
}

// Appends the lines of `records`, after those an earlier write failed to add, whole under the
// shared lock, then trims when the file has grown past its bound. Records a write fails to add
// wait for the next append (the newest of them, as many as a trim keeps); the first failure after
// a write that worked is reported. A file that cannot be opened any more is given up. `ends`
// names the command whose end `records` is: left out when a trim has dropped the command, so that
// no end names nothing. 0 once no record waits any more, else why the write failed.
int append_records(history_file *file, const std::string &records, const std::string &ends = "") {
  bool failing = !file->unsaved.empty();
  bool pending = !ends.empty() && file->unsaved.find("\tcmd\t" + ends + "\t") != std::string::npos;
  file->unsaved += records;
  bool written = false;
  int why = ESTALE;
  // Written again into the file that replaced the one a write was cut short in.
  for (int tries = 0; !written && why == ESTALE && tries < 3; tries++) {
    if (!lock_current(file, LOCK_SH)) {
      give_up(file, file->path, strerror(errno));
      return 0;
    }
    if (!ends.empty() && file->replaced && !pending && !holds_command(file->fd, ends)) {
      flock(file->fd, LOCK_UN);
      file->unsaved.resize(file->unsaved.size() - records.size());
      return 0;
    }
    if (file->lines < 0) {
      bool foreign = false;
      file->lines = history_read_tail(file->fd, file->counted, file->trim_above, nullptr, &foreign);
      file->trimmable = file->trimmable && !foreign;
    }
    written = append_whole(file->fd, file->path, file->unsaved);
    why = errno;
    struct stat held;
    if (written && fstat(file->fd, &held) == 0)
      count_new_lines(file, held.st_size);
    flock(file->fd, LOCK_UN);
  }
  if (!written) {
    if (!failing)
      warn(file->path, strerror(why), "is not saved yet; tried again with the next command");
    history_lines_back lines;
    history_lines_back_open(&lines, file->unsaved);
    off_t begin = 0;
    bool foreign = false; // the session's own records are all kivsh's
    kept_begin(&lines, file->keep / kLinesPerCommand, &begin, &foreign);
    keep_lines(&file->unsaved, begin);
    return why;
  }
  file->unsaved.clear();
  if (file->trimmable && file->lines > file->trim_above)
    trim(file);
  return 0;
}

} // namespace

std::string history_file_path() {
  if (const char *chosen = getenv("KIVSH_HISTFILE"))
    return chosen;
  std::string state;
  if (const char *xdg = getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
    state = xdg;
  } else {
    const char *home = getenv("HOME");
    if (home == nullptr || *home == '\0') {
      const passwd *user = getpwuid(getuid());
      home = user != nullptr ? user->pw_dir : "";
    }
    state = std::string(home) + "/.local/state";
  }
  return state + "/kivsh/";
}

long history_file_size() {
  const char *text = getenv("KIVSH_HISTSIZE");
  if (text == nullptr || *text == '\0')
    return kDefaultSize;
  char *end;
  errno = 0;
  long size = strtol(text, &end, 10);
  if (*end != '\0' || errno != 0 || size < 0 || size > INT_MAX / 2)
    return kDefaultSize;
  return size;
}

void history_list_hold(long entries) {
  stifle_history(static_cast<int>(entries));
}

void history_file_open(history_file *file, bool interactive, const std::string &path, long keep) {
  *file = history_file{};
  file->path = path;
  file->keep = kLinesPerCommand * keep;
  file->trim_above = 2 * file->keep;
  file->session = new_session_id();
  if (!interactive || path.empty() || path == "/dev/null" || keep == 0)
    return;
  // The file stays the same after a cd.
  if (path[0] != '/') {
    char *here = getcwd(nullptr, 0);
    if (here != nullptr)
      file->path = std::string(here) + "/" + path;
    free(here);
  }
  // Only the default place is kivsh's to make; a file chosen by name goes in a folder that exists.
  if (getenv("KIVSH_HISTFILE") == nullptr)
    make_folders(file->path);
  if (getenv("KIVSH_HISTFILE") == nullptr && file->path.back() == '/') {
    file->folder = file->path;
    std::string id_path = file->folder.substr(0, file->folder.size() - 1) + "-machine-id";
    file->path = history_machine_file(file->folder, id_path);
    if (file->path.empty()) {
      warn(id_path, strerror(errno));
      return;
    }
  }
  // Warnings name the file as it was given, or this machine's file in the folder.
  file->name = file->folder.empty() ? path : file->path;
  file->fd = open_for_append(file->path, true);
  file->read_only = file->fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
  if (file->read_only)
    file->fd = keep_private(open(file->path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file->fd < 0) {
    warn(file->name, strerror(errno));
    return;
  }
  struct stat held = {};
  if (fstat(file->fd, &held) != 0 || !S_ISREG(held.st_mode)) {
    give_up(file, file->name, S_ISDIR(held.st_mode) ? strerror(EISDIR) : "not a regular file");
    return;
  }
  if (file->read_only)
    warn(file->name, strerror(EACCES));
  else
    end_last_line(file->fd);
}

std::vector<std::string> history_file_load(history_file *file) {
  std::vector<std::string> warnings;
  if (file->loaded)
    return warnings;
  file->loaded = true;
  // Without a file (a script's) readline need not even be loaded.
  struct stat held = {};
  if (file->fd < 0 || fstat(file->fd, &held) != 0)
    return warnings;
  long keep = file->keep / kLinesPerCommand;
  // Read under the exclusive lock, so that no other session's append is half written in it.
  bool locked = !file->read_only && lock_current(file, LOCK_EX);
  fstat(file->fd, &held);
  std::vector<file_tail> tails;
  tails.push_back(read_tail(file->name, file->fd, held.st_size, keep));
  // Whether the file needs a trim is known once the first append counts further back.
  file->lines = tails[0].newlines > file->keep ? -1 : tails[0].newlines;
  file->counted = held.st_size;
  for (const std::string &other :
       file->folder.empty() ? std::vector<std::string>()
                            : history_folder_files(file->folder, file->path, kTemporary)) {
    int fd = open(other.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat found;
    if (fd >= 0 && fstat(fd, &found) == 0 && S_ISREG(found.st_mode))
      tails.push_back(read_tail(other, fd, found.st_size, keep));
    else if (fd >= 0)
      close(fd);
  }
  // Of a folder's files, only the commands that can be among the newest `keep` of them all are
  // read whole: a merge keeps no others.
  std::vector<history_span> spans;
  for (const file_tail &tail : tails)
    spans.push_back(tail.span);
  long long since = file->folder.empty() ? LLONG_MIN : history_newest_start(spans, keep);
  std::vector<history_command> commands;
  bool foreign = false;
  read_commands(tails[0], keep, since, &foreign, &commands, &warnings);
  if (locked)
    flock(file->fd, LOCK_UN);
  file->trimmable = !foreign;
  for (size_t i = 1; i < tails.size(); i++) {
    read_commands(tails[i], keep, since, &foreign, &commands, &warnings);
    close(tails[i].span.fd);
  }
  if (!file->folder.empty())
    history_merge_commands(&commands, keep);
  history_load_commands(&commands);
  file->recorded_until = history_base + history_length;
  if (file->read_only) {
    close(file->fd);
    file->fd = -1;
  }
  return warnings;
}

void history_file_start(history_file *file, bool interactive, const std::string &path, long keep) {
  history_file_open(file, interactive, path, keep);
  for (const std::string &warning : history_file_load(file))
    report_error("%s", warning.c_str());
}

void history_file_append_new(history_file *file) {
  if (file->fd < 0 || !file->loaded) // a script's: readline need not even be loaded
    return;
  // Counted from history_base: a held list drops its oldest entry as it takes a new one.
  int end = history_base + history_length;
  int from = std::max(std::min(file->recorded_until, end), history_base);
  file->recorded_until = end;
  if (from == end)
    return;
  std::string records;
  history_record record;
  record.kind = record_kind::command;
  record.start_ms = milliseconds(CLOCK_REALTIME);
  record.host = host_name();
  record.folder = current_folder();
  HIST_ENTRY **list = history_list();
  for (int i = from - history_base; i < history_length; i++) {
    record.id = file->session + ":" + std::to_string(++file->commands);
    record.text = list[i]->line;
    std::string line = history_record_line(record);
    if (history_line_writable(line)) {
      records.append(line).push_back('\n');
      file->running = record.id;
    }
  }
  if (records.empty())
    return;
  file->running_since = milliseconds(CLOCK_MONOTONIC);
  file->replaced = false;
  append_records(file, records);
}

void history_file_append_in_place(history_file *file) {
  bool added = file->fd >= 0 && file->recorded_until < history_base + history_length;
  if (added)
    history_file_command_ended(file, 0);
  history_file_append_new(file);
}

void history_file_newest_dropped(history_file *file) {
  if (file->fd >= 0)
    file->recorded_until = std::min(file->recorded_until, history_base + history_length);
}

void history_file_command_ended(history_file *file, int status) {
  if (file->fd < 0 || file->running.empty())
    return;
  history_record record;
  record.kind = record_kind::end;
  record.id = file->running;
  record.status = status;
  record.duration_ms = milliseconds(CLOCK_MONOTONIC) - file->running_since;
  file->running.clear();
  append_records(file, history_record_line(record) + "\n", record.id);
}

std::vector<std::string> history_file_sources(const std::string &path, bool *folder) {
  *folder = false;
  if (path.empty() || path == "/dev/null")
    return {};
  *folder = getenv("KIVSH_HISTFILE") == nullptr && path.back() == '/';
  return *folder ? history_folder_files(path, "", kTemporary) : std::vector<std::string>{path};
}

void history_file_end(history_file *file) {
  if (file->fd < 0 || file->unsaved.empty())
    return;
  if (int why = append_records(file, ""); why != 0)
    warn(file->path, strerror(why), "of the last commands is not saved");
}
