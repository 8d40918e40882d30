// The history file's lines: which kivsh writes, and the newest read back from the file's end, a
// block at a time, into readline's history list.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// An entry that the file's format can hold and that kivsh would read back.
bool history_line_writable(std::string_view line);

// The line of the file that holds `entry`. An entry of several lines (a command continued over
// lines) is written as one line: '#', then the entry with each backslash doubled and each newline
// written as backslash-n. No other line kivsh writes begins with '#' (a line that does is all
// comment, which is never recorded), so files written before read the same.
std::string history_line_of(std::string_view entry);

// The entry a line of the file holds: the line itself, or the entry history_line_of escaped.
std::string history_entry_of(std::string_view line);

// True when every line of `bytes` is one kivsh could have written.
bool history_lines_writable(std::string_view bytes);

// Reads [from, to) of fd into `bytes`, which it replaces. False on a read error.
bool history_read_range(int fd, off_t from, off_t to, std::string *bytes);

// Reads fd back from `size` in blocks until the bytes read hold its last `wanted` lines whole and
// the newline before them, or reach the start of the file, or end a line longer than kivsh
// writes (then *foreign becomes true). `tail` gets the whole lines found, and the result is the
// count of newlines read: all of the file's when the read reached its start, more than `wanted`
// when the file has more lines.
long history_read_tail(int fd, off_t size, long wanted, std::string *tail, bool *foreign);

// Puts the newest `keep` lines of `tail` into the history list, before what it holds (oldest
// first, as add_history would, but without its cost of a formatted time stamp per entry), and
// leaves out those kivsh would not have written: *foreign becomes true when there were any.
void history_load_lines(const std::string &tail, long keep, bool *foreign);
