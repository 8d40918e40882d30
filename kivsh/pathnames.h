// Pathname expansion: the existing paths a pattern such as src/*.c or [!.]?* matches.
#pragma once

#include <string>
#include <vector>

// Appends to *paths the paths that `pattern` matches, sorted in the locale's collation order, and
// returns whether there were any. Each /-separated component matches as fnmatch(3) patterns do
// (`*`, `?`, `[...]` with `!`, `^`, ranges and classes); a backslash makes the next character
// literal; a leading `.` in a name is matched only by an explicit `.`; `.` and `..` are never
// matched by a pattern.
bool expand_pathname(const std::string &pattern, std::vector<std::string> *paths);
