#include "exec/remembered_paths.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "exec/spawn.h"
#include "vars.h"

namespace {

// A shell runs a few dozen programs by name: a short list searched in order serves them.
std::vector<std::pair<std::string, std::string>> places; // name, path
unsigned long path_version;                              // var_version("PATH") they were found on

// The places as each open undo scope found them, kept at its first change.
struct kept_places {
  bool kept;
  std::vector<std::pair<std::string, std::string>> places;
  unsigned long path_version;
};
std::vector<kept_places> scopes;

// Called before the places change.
void will_change() {
  if (scopes.empty() || scopes.back().kept)
    return;
  scopes.back() = {true, places, path_version};
}

// Whether a folder of `dirs` (a PATH value) is named relative to the current one, as an empty
// name is: what it finds changes with cd, so that no place found on such a PATH is remembered.
bool has_relative_folder(const char *dirs) {
  if (dirs == nullptr)
    return false;
  for (const char *dir = dirs;; dir++) {
    if (*dir != '/')
      return true;
    dir = strchrnul(dir, ':');
    if (*dir == '\0')
      return false;
  }
}

bool still_executable(const std::string &path) {
  struct stat file;
  return stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) && access(path.c_str(), X_OK) == 0;
}

} // namespace

bool locate_program(const char *name, const char *search, std::string *path, int *error) {
  const char *own = var_get("PATH");
  if (search != own || has_relative_folder(own))
    return find_program(name, search, path, error);
  unsigned long version = var_version("PATH");
  if (version != path_version) {
    will_change();
    places.clear();
    path_version = version;
  }
  auto place = places.begin();
  while (place != places.end() && place->first != name)
    ++place;
  if (place != places.end() && still_executable(place->second)) {
    *path = place->second;
    return true;
  }
  bool found = find_program(name, search, path, error);
  if (place != places.end() || found)
    will_change();
  if (place != places.end() && found)
    place->second = *path;
  else if (place != places.end())
    places.erase(place);
  else if (found)
    places.emplace_back(name, *path);
  return found;
}

std::vector<std::string> remembered_paths() {
  std::vector<std::string> paths;
  if (var_version("PATH") != path_version)
    return paths;
  for (const auto &place : places)
    paths.push_back(place.second);
  return paths;
}

void forget_paths() {
  will_change();
  places.clear();
}

void paths_scope_begin() {
  scopes.push_back({false, {}, 0});
}

void paths_scope_end() {
  kept_places &kept = scopes.back();
  if (kept.kept) {
    places.swap(kept.places);
    path_version = kept.path_version;
  }
  scopes.pop_back();
}
