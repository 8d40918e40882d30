// The history file's lines: which kivsh writes, and the newest read back from the file's end, a
// block at a time, into readline's history list.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// An entry that the file's format can hold and that kivsh would read back.
bool history_line_writable(std::string_view line);

// Reads [from, to) of fd into `bytes`, which it replaces. False on a read error.
bool history_read_range(int fd, off_t from, off_t to, std::string *bytes);

// Reads fd back from `size` in blocks until the bytes read hold its last `wanted` lines whole and
// the newline before them, or reach the start of the file, or end a line longer than kivsh
// writes (then *foreign becomes true). *begin, unless null, gets where the whole lines found
// begin, and the result is the count of newlines read: all of the file's when the read reached
// its start, more than `wanted` when the file has more lines.
long history_read_tail(int fd, off_t size, long wanted, off_t *begin, bool *foreign);

// A part of an open file, [begin, end), `begin` where a line begins.
struct history_span {
  int fd;
  off_t begin, end;
};

// The lines of a part of a file, [begin, end) with `begin` where a line begins, read back from its
// end a block at a time, so that the part is never held whole; or of bytes held in memory.
struct history_lines_back {
  int fd = -1;            // -1 when `bytes` holds every line
  off_t begin = 0;        // where the part begins in the file
  off_t from = 0;         // the file offset of bytes[0]
  std::string block;      // the bytes read from the file, from `from` on
  std::string_view bytes; // the block, or the bytes in memory; [0, stop) are still to be handed out
  size_t stop = 0;
  bool done = false;
  bool unended = false;  // the part's last line has no newline
  off_t line_at = 0;     // the file offset of the line handed out last
  bool nul = false;      // the bytes read hold a NUL
  bool too_long = false; // the reading stopped at a line longer than kivsh writes
};

// Starts reading [begin, end) of fd, or `bytes` (then the offsets are theirs).
void history_lines_back_open(history_lines_back *lines, int fd, off_t begin, off_t end);
void history_lines_back_open(history_lines_back *lines, std::string_view bytes);

// The line before the one handed out last (at first the last line) into *line, without its
// newline, valid until the next call. False at the part's start, at a line too long for kivsh,
// and after a read error.
bool history_line_back(history_lines_back *lines, std::string_view *line);

// Reads [0, end) of fd, `end` being where a line begins, a block at a time, and counts its
// newlines unless `counting` is false (the result is then 0); *foreign becomes true, and the
// read stops, at a line kivsh would not write. -1 on a read error.
long history_count_lines(int fd, off_t end, bool *foreign, bool counting = true);

// A command read back from a history file.
struct history_command {
  long long start_ms; // LLONG_MIN for a line of an older file, which has no time
  std::string id;     // "" for such a line
  std::string text;
};

// The start from which the newest `keep` commands of all `tails` ([begin, end) of each fd, as
// history_read_tail finds them) began: the keep-th latest start of their commands' records;
// LLONG_MIN when they hold no more than `keep` such records. Reads each record only as far as its
// start.
long long history_newest_start(const std::vector<history_span> &tails, long keep);

// Appends the newest `keep` commands of the lines of `tail` (records or, from older files, plain
// lines) to *commands, oldest first; `lines` is about as many as the tail holds. Lines that hold
// no command kivsh could have written are left out: the result counts them, and *foreign becomes
// true for those kivsh would not write. With `since` other than LLONG_MIN, only the records of
// commands started at `since` or later are read: the other lines kivsh would write are passed
// over unread.
long history_read_commands(history_span tail, long lines, long keep, long long since, bool *foreign,
                           std::vector<history_command> *commands);

// Puts `commands` into the history list, before what it holds (oldest first, as add_history
// would, but without its cost of a formatted time stamp per entry). Each command's strings are
// freed as its entry is made, so that the two are not held whole side by side.
void history_load_commands(std::vector<history_command> *commands);

// Whether the command of start `a_start` and id `a_id` comes before that of `b_start` and `b_id`
// in a merged history. Commands of the same millisecond go by their ids' session, then by their
// number in it, so that every machine orders them alike whatever order it read the files in, and
// a session's own commands stay in their order.
bool history_started_before(long long a_start, std::string_view a_id, long long b_start,
                            std::string_view b_id);

// Orders commands read from several files by their start, those without one first, keeps one of
// each id, and leaves the newest `keep`.
void history_merge_commands(std::vector<history_command> *commands, long keep);
