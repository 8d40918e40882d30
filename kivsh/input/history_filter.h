// Which commands of the history a lookup lists: by their text, folder, host, start and status.
// A file's text is searched as it lies, and only the lines that may pass are decoded, so that a
// search of a million records costs about what a search of the bytes for the text does.
#pragma once

#include <limits.h>
#include <stddef.h>

#include <string>
#include <string_view>
#include <vector>

// A command as a lookup lists it: its record, with its end's status and duration once found.
struct listed_command {
  long long start_ms = LLONG_MIN; // LLONG_MIN for a line of an older file, which has no time
  std::string id;                 // "" for such a line, which has no host or folder either
  std::string host;
  std::string folder;
  std::string text;
  int status = -1;            // -1 while no end is known
  long long duration_ms = -1; // with its status
  size_t after = 0;           // where the line after its record begins in the text it was read from
};

struct history_filter {
  std::string text;               // the command holds it; "" for any
  std::string folder;             // ran in it or below, an absolute path without a trailing '/'
  std::string host;               // ran there; "" for any
  long long since_ms = LLONG_MIN; // started then or later (milliseconds since the epoch)
  bool failed_only = false;       // ended with a status other than 0
};

// Whether `command` passes every filter its own record decides: all but failed_only.
bool history_filter_admits(const history_filter &filter, const listed_command &command);

// Whether `command`, its end looked for, passes failed_only.
bool history_filter_admits_end(const history_filter &filter, const listed_command &command);

// Appends to *found, in their order, the commands of `bytes` (whole lines of a history file) that
// history_filter_admits. Lines that hold no command kivsh reads (end records, records that do not
// parse, lines with a NUL or too long) are passed over.
void history_filter_scan(const history_filter &filter, std::string_view bytes,
                         std::vector<listed_command> *found);

// Reads a time as -s gives it into *since_ms: an ISO date, "YYYY-MM-DD", with a local time of day
// after it or a 'T' ("YYYY-MM-DD HH:MM[:SS]"), or a count of units back from `now_ms`: "90s",
// "15m", "2h", "3d", "1w". False when `text` is neither.
bool history_since_parse(const char *text, long long now_ms, long long *since_ms);
