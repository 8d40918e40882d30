// The records of the history file, one a line. A command's record is written before it runs and
// an end record naming it once it has ended; a line that is not a record is a command on its own,
// as files written before records were. The format is described in docs/history-format.md.
#pragma once

#include <string>
#include <string_view>

enum class record_kind {
  text,       // a line of an older file: the command alone, or '#' and it escaped
  command,    // a command with its id, start, host and folder
  end,        // how the command with that id ended
  unreadable, // a record that does not parse, or of a later version
};

struct history_record {
  record_kind kind = record_kind::text;
  std::string id;            // command and end: "SESSION:N", N counting the session's commands
  long long start_ms = 0;    // command: milliseconds since the epoch
  std::string host;          // command
  std::string folder;        // command
  std::string text;          // text and command
  int status = 0;            // end
  long long duration_ms = 0; // end
};

// `text` as a record's field holds it: backslash, newline and tab written as \\, \n and \t, so
// that a field holds no separator and a command of several lines is one line.
std::string history_field_escaped(std::string_view text);

// The line, without its newline, that holds `record` (a command or an end).
std::string history_record_line(const history_record &record);

// Reads one line of the file, without its newline, into *record.
void history_record_read(std::string_view line, history_record *record);

// The start of the command whose record is `line`, into *start_ms; false when `line` is not the
// record of a command. Reads only as far as the start.
bool history_record_start(std::string_view line, long long *start_ms);

// Whether `line` is an end record: the only kind that holds no command.
bool history_record_is_end(std::string_view line);

// The id of a command or end record's line; empty for any other line.
std::string_view history_record_id(std::string_view line);

// Whether `line` begins as a record does: what a write of kivsh's that was cut short leaves.
bool history_record_begins(std::string_view line);

// Where a record glued onto the torn start of another in `line` begins (a write cut short, then
// the next session's append after it); npos when none is.
size_t history_record_glued(std::string_view line);
