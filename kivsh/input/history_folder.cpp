#include "input/history_folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

const size_t kIdDigits = 32; // 128 random bits
const char kFilePrefix[] = "history-";

// The id `path` holds: kIdDigits lowercase hex digits and a newline. "" when it holds none, with
// errno ENOENT when there is no such file, EINVAL when it holds something else.
std::string read_id(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return "";
  char text[kIdDigits + 2];
  ssize_t got;
  do
    got = read(fd, text, sizeof text);
  while (got < 0 && errno == EINTR);
  close(fd);
  std::string id(text, std::max<ssize_t>(got, 0));
  if (id.size() == kIdDigits + 1 && id.back() == '\n' &&
      id.find_first_not_of("0123456789abcdef") == kIdDigits)
    return id.substr(0, kIdDigits);
  errno = got < 0 ? errno : EINVAL;
  return "";
}

// A fresh id; "" with errno set when no random bytes can be had.
std::string new_id() {
  unsigned char bytes[kIdDigits / 2];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
    return "";
  std::string id;
  char digits[3];
  for (unsigned char byte : bytes) {
    snprintf(digits, sizeof digits, "%02x", byte);
    id += digits;
  }
  return id;
}

// Keeps a fresh id at `path` unless another session kept one there first: written whole to a
// temporary file, then linked to the path, which a link never replaces. The id the path then
// holds, or "" with errno set.
std::string make_id(const std::string &path) {
  std::string id = new_id(), temporary = path + ".XXXXXX";
  if (id.empty())
    return "";
  int fd = mkostemp(&temporary[0], O_CLOEXEC);
  if (fd < 0)
    return "";
  std::string line = id + "\n";
  bool written =
      write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fsync(fd) == 0;
  written = close(fd) == 0 && written;
  bool linked = written && link(temporary.c_str(), path.c_str()) == 0;
  int why = errno;
  unlink(temporary.c_str());
  if (linked || (written && why == EEXIST))
    return read_id(path);
  errno = written ? why : EIO;
  return "";
}

} // namespace

std::string history_machine_file(const std::string &folder, const std::string &id_path) {
  std::string id = read_id(id_path);
  if (id.empty() && errno == ENOENT)
    id = make_id(id_path);
  return id.empty() ? "" : folder + kFilePrefix + id;
}

std::vector<std::string> history_folder_files(const std::string &folder, const std::string &own,
                                              const char *temporary) {
  std::vector<std::string> files;
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr)
    return files;
  while (const dirent *entry = readdir(dir)) {
    std::string name = entry->d_name, path = folder + name;
    struct stat found;
    if (name[0] != '.' && name.find(temporary) == std::string::npos && path != own &&
        fstatat(dirfd(dir), entry->d_name, &found, 0) == 0 && S_ISREG(found.st_mode))
      files.push_back(path);
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}
