// Pathname expansion, walking the pattern one component at a time: a component without pattern
// characters is taken as it is (checked to exist only at the end), one with them is matched
// against the entries of the folder reached so far.
#include "pathnames.h"

#include <algorithm>
#include <dirent.h>
#include <fnmatch.h>
#include <locale.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>

namespace {

// Whether the `length` bytes at `component` hold an unescaped *, ? or [.
bool has_pattern(const char *component, size_t length) {
  for (size_t i = 0; i < length; i++) {
    if (component[i] == '\\')
      i++;
    else if (component[i] == '*' || component[i] == '?' || component[i] == '[')
      return true;
  }
  return false;
}

// Appends the component without its escaping backslashes.
void append_literal(std::string *path, const char *component, size_t length) {
  for (size_t i = 0; i < length; i++) {
    if (component[i] == '\\' && i + 1 < length)
      i++;
    path->push_back(component[i]);
  }
}

// Appends to *found each path that `path` (expanded so far: empty, or ending in /) followed by
// what matches `rest` names.
void walk(std::string *path, const char *rest, std::vector<std::string> *found) {
  const char *slash = rest;
  while (*slash != '\0' && *slash != '/')
    slash += *slash == '\\' && slash[1] != '\0' ? 2 : 1;
  size_t length = slash - rest;
  size_t kept = path->size();
  if (!has_pattern(rest, length)) {
    append_literal(path, rest, length);
    struct stat info;
    if (*slash == '/') {
      path->push_back('/');
      walk(path, slash + 1, found);
    } else if (lstat(path->c_str(), &info) == 0) {
      found->push_back(*path);
    }
    path->resize(kept);
    return;
  }
  std::string component(rest, length);
  // A lone * matches every name but those that begin with a period, with no need to ask fnmatch.
  bool any = component == "*";
  DIR *folder = opendir(path->empty() ? "." : path->c_str());
  if (folder == nullptr)
    return;
  while (const dirent *entry = readdir(folder)) {
    const char *name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
      continue;
    if (any ? name[0] == '.' : fnmatch(component.c_str(), name, FNM_PERIOD) != 0)
      continue;
    path->append(name);
    if (*slash == '/') {
      path->push_back('/');
      walk(path, slash + 1, found);
    } else {
      found->push_back(*path);
    }
    path->resize(kept);
  }
  closedir(folder);
}

// A path to be sorted and the key it sorts by, with the key's first bytes as a number that orders
// as they do, so that most comparisons need not read the strings.
struct sort_entry {
  uint64_t head;
  const char *key;
  std::string *path;
};

// The first 8 bytes of `key`, big-endian, zeros past its end: two keys whose heads differ order as
// their heads do.
uint64_t key_head(const char *key) {
  uint64_t head = 0;
  bool ended = false;
  for (size_t i = 0; i < 8; i++) {
    ended = ended || key[i] == '\0';
    head = head << 8 | (ended ? 0 : static_cast<unsigned char>(key[i]));
  }
  return head;
}

// Whether the locale collates strings byte by byte, so that a path is its own collation key.
bool collates_bytewise() {
  const char *name = setlocale(LC_COLLATE, nullptr);
  return name == nullptr || strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0;
}

// Sorts the paths from `first` on in the locale's collation order, paths that collate alike by
// their bytes. Each key is computed once and the sort moves pointers, not strings.
void sort_collated(std::vector<std::string> *paths, size_t first) {
  size_t count = paths->size() - first;
  std::vector<std::string> keys;
  if (!collates_bytewise()) {
    keys.resize(count);
    for (size_t i = 0; i < count; i++) {
      const char *path = (*paths)[first + i].c_str();
      keys[i].resize(strxfrm(nullptr, path, 0));
      strxfrm(&keys[i][0], path, keys[i].size() + 1);
    }
  }
  std::vector<sort_entry> entries(count);
  for (size_t i = 0; i < count; i++) {
    std::string *path = &(*paths)[first + i];
    const char *key = keys.empty() ? path->c_str() : keys[i].c_str();
    entries[i] = {key_head(key), key, path};
  }
  std::sort(entries.begin(), entries.end(), [](const sort_entry &a, const sort_entry &b) {
    if (a.head != b.head)
      return a.head < b.head;
    int order = strcmp(a.key, b.key);
    return order != 0 ? order < 0 : *a.path < *b.path;
  });
  // In place, a cycle of the permutation at a time: a copy of 10,000 paths would be a third of
  // the expansion's memory.
  std::string *base = paths->data() + first;
  std::vector<size_t> from(count);
  for (size_t i = 0; i < count; i++)
    from[i] = entries[i].path - base;
  for (size_t start = 0; start < count; start++) {
    if (from[start] == start)
      continue;
    std::string held = std::move(base[start]);
    size_t at = start;
    for (size_t next = from[at]; next != start; at = next, next = from[at]) {
      base[at] = std::move(base[next]);
      from[at] = at;
    }
    base[at] = std::move(held);
    from[at] = at;
  }
}

} // namespace

bool expand_pathname(const std::string &pattern, std::vector<std::string> *paths) {
  size_t first = paths->size();
  std::string path;
  if (pattern[0] == '/')
    path.push_back('/');
  walk(&path, pattern.c_str() + path.size(), paths);
  sort_collated(paths, first);
  return paths->size() > first;
}
