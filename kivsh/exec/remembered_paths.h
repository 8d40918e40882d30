// Where the programs run by name were found on PATH, remembered as sh's `hash` has them: the next
// run looks in one place, and any change of PATH forgets them all.
#pragma once

#include <string>
#include <vector>

// Where `name` (no '/') is on the folders of `search`, as find_program finds it. On the shell's
// own PATH (`search` is var_get("PATH")) the place is remembered, unless a folder of PATH is
// relative, and a remembered one that is still an executable file is taken without a search.
bool locate_program(const char *name, const char *search, std::string *path, int *error);

// Every place remembered, in the order the programs were first found.
std::vector<std::string> remembered_paths();

// Forgets every place, as `hash -r` does.
void forget_paths();

// Opens an undo scope, as var_scope_begin does for variables: paths_scope_end puts the places back
// as they were, so that a command substitution run in the shell remembers nothing, as a child of
// the shell would. Scopes nest.
void paths_scope_begin();
void paths_scope_end();
