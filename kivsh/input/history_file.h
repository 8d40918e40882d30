// The history file of interactive sessions: loaded into the history list at start, each entry the
// plugins record appended before its command runs, and trimmed to the newest entries once it holds
// twice as many as kept. Sessions side by side share the file through advisory locks: appends take
// a shared lock, the trim an exclusive one, and an appender that finds the path renamed under it
// (by another session's trim) reopens it. An entry goes in whole or not at all.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct history_file {
  std::string path;
  int fd = -1;       // open on path with O_APPEND; -1 when there is no file to write
  long keep = 0;     // lines kept by a trim: two for each entry of KIVSH_HISTSIZE
  off_t counted = 0; // the bytes before this offset have been counted...
  long lines = 0;    // ...and hold this many newlines (more than trim_above is enough; -1: unknown)
  long trim_above = 0;   // a trim is tried once lines passes this: 2 * keep, more after one failed
  bool trimmable = true; // false once the file showed bytes kivsh would not write
  bool trim_reported = false; // a trim that could not be written has been reported
  int recorded_until =
      0; // entries before this one (history_base counts) are in the file or need not be
  std::string session;         // the session's part of its records' ids
  long commands = 0;           // records this session has written
  std::string running;         // the id of the command recorded last, until its end is
  bool replaced = false;       // a trim has replaced the file since that command was recorded
  long long running_since = 0; // when it was recorded, in CLOCK_MONOTONIC milliseconds
  std::string unsaved;         // records a failed write left, written ahead of the next ones
  std::string folder;          // the folder of the machines' files the session reads, or ""
  std::string name;            // the file as warnings name it
  bool read_only = false;      // the file is loaded, but nothing is appended to it
  bool loaded = false;         // its entries are in the history list; only then is it written
};

// Where the history lives for this environment: the file $KIVSH_HISTFILE names when set (empty:
// nowhere, ""), else the folder $XDG_STATE_HOME/kivsh/, ending in '/', with ~/.local/state for an
// XDG_STATE_HOME that is unset or not an absolute path.
std::string history_file_path();

// Entries kept: $KIVSH_HISTSIZE when it is a number from 0 up, else 10000. 0 keeps no file.
long history_file_size();

// Holds the history list to its newest `entries` entries from now on, as bash's HISTSIZE does:
// each entry added past them drops the oldest.
void history_list_hold(long entries);

// For an interactive session only: opens `path` (creating the default folders 0700 and the file
// 0600) and loads its newest `keep` entries into the history list. A `path` ending in '/' is a
// folder (history_folder.h): the session appends to this machine's file in it, and loads the
// newest `keep` commands of all its files, merged by their start, each record once. A file that
// cannot be used gets one warning line on standard error, and the session goes on without it
// (file->fd is -1).
void history_file_start(history_file *file, bool interactive, const std::string &path, long keep);

// history_file_start in two steps, so that the longer one can wait for the first prompt: the
// opening, with its warnings about a file that cannot be used, and the load, whose warnings about
// the lines it left out it returns, each worded as after "kivsh: ". Until the load nothing is
// appended; a second load does nothing.
void history_file_open(history_file *file, bool interactive, const std::string &path, long keep);
std::vector<std::string> history_file_load(history_file *file);

// Appends, in one write, a record (docs/history-format.md) for each of the entries added to the
// history list since the last call (or the start), then trims the file when it has grown past
// twice `keep` lines. A write that fails leaves the file as it was and gets one warning line; its
// records are written with the next append that works. A trim that fails is reported once, and
// tried again when the file has doubled since.
void history_file_append_new(history_file *file);

// As history_file_append_new, for a command fc runs in place of its line: when the plugins
// recorded it, the fc line's record, still waiting for its end, ends first, with status 0.
void history_file_append_in_place(history_file *file);

// The newest entry of the history list was taken out, its record staying in the file: the entry
// added next is new to the file.
void history_file_newest_dropped(history_file *file);

// Appends the end record of the command recorded last, with its status and how long it ran since
// it was recorded. Nothing when no command is waiting for its end.
void history_file_command_ended(history_file *file, int status);

// The files a session on `path` (as history_file_path gives it) reads: the file, or every file
// of the folder in name order (*folder then becomes true); none for no file.
std::vector<std::string> history_file_sources(const std::string &path, bool *folder);

// As the session ends: writes the records a failed write left once more, and says so when they
// still cannot be written.
void history_file_end(history_file *file);
