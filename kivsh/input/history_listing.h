// The history as a lookup reads it: the files a session reads, each a block at a time, their
// commands that pass a filter merged as a session merges them, each with its end.
#pragma once

#include <string>
#include <vector>

#include "input/history_filter.h"

// Appends to *commands, oldest first, the commands of `files` that pass `filter`, with the status
// and duration of its end where one was recorded. `merged`: the files of a folder, ordered by
// start (lines without one first, in their files' order), each id once; otherwise one file in its
// own order. A file that cannot be read is reported as "NAME: PATH: why", and the others
// are read on: false then. A file that does not exist holds nothing.
bool history_listing_read(const std::vector<std::string> &files, bool merged,
                          const history_filter &filter, const char *name,
                          std::vector<listed_command> *commands);
