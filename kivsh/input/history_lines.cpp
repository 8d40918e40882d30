#include "input/history_lines.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "input/readline_link.h"

#include "input/history_records.h"

namespace {

// kivsh writes no line longer than this, and a file holding one was written by something else.
const size_t kLongestLine = 64 * 1024;
const size_t kBlock = 64 * 1024;

// The newlines in [begin, end): counted in a byte over runs of 240 bytes, a length the compiler
// knows, so that it vectorises a byte to a lane with no scalar end to each run; a wider count
// widens every byte first, at a third of that speed.
long newlines_in(const char *begin, const char *end) {
  const long kRun = 240;
  long count = 0;
  for (; end - begin >= kRun; begin += kRun) {
    unsigned char in_run = 0;
    for (long i = 0; i < kRun; i++)
      in_run += begin[i] == '\n';
    count += in_run;
  }
  for (; begin != end; begin++)
    count += *begin == '\n';
  return count;
}

} // namespace

bool history_started_before(long long a_start, std::string_view a_id, long long b_start,
                            std::string_view b_id) {
  if (a_start != b_start)
    return a_start < b_start;
  std::string_view x_session = a_id.substr(0, a_id.rfind(':'));
  std::string_view y_session = b_id.substr(0, b_id.rfind(':'));
  if (x_session != y_session)
    return x_session < y_session;
  // The same session: the shorter count of digits is the smaller number.
  std::string_view x_number = a_id.substr(x_session.size()),
                   y_number = b_id.substr(y_session.size());
  return x_number.size() != y_number.size() ? x_number.size() < y_number.size()
                                            : x_number < y_number;
}

bool history_line_writable(std::string_view line) {
  return line.size() <= kLongestLine && line.find('\n') == std::string_view::npos &&
         line.find('\0') == std::string_view::npos;
}

bool history_read_range(int fd, off_t from, off_t to, std::string *bytes) {
  bytes->resize(to - from);
  for (size_t done = 0; done < bytes->size();) {
    ssize_t got = pread(fd, &(*bytes)[done], bytes->size() - done, from + done);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      bytes->resize(done);
      return got == 0;
    }
    done += got;
  }
  return true;
}

namespace {

// Puts the block before lines->from in front of the `stop` bytes still to be handed out. False at
// the part's start and on a read error.
bool read_earlier(history_lines_back *lines) {
  if (lines->fd < 0 || lines->from == lines->begin)
    return false;
  off_t from = std::max<off_t>(lines->begin, lines->from - kBlock);
  std::string earlier;
  if (!history_read_range(lines->fd, from, lines->from, &earlier) ||
      earlier.size() != static_cast<size_t>(lines->from - from))
    return false;
  lines->nul = lines->nul || memchr(earlier.data(), '\0', earlier.size()) != nullptr;
  size_t fetched = earlier.size();
  earlier.append(lines->bytes.data(), lines->stop);
  lines->block = std::move(earlier);
  lines->bytes = lines->block;
  lines->from = from;
  lines->stop += fetched;
  return true;
}

// Sets what is still to be handed out once the part's last bytes are in lines->bytes.
void start_at_end(history_lines_back *lines) {
  lines->unended = lines->bytes.back() != '\n';
  lines->stop = lines->bytes.size() - !lines->unended;
}

} // namespace

void history_lines_back_open(history_lines_back *lines, int fd, off_t begin, off_t end) {
  *lines = history_lines_back{};
  lines->fd = fd;
  lines->begin = begin;
  lines->from = end;
  lines->done = begin >= end || !read_earlier(lines);
  if (!lines->done)
    start_at_end(lines);
}

void history_lines_back_open(history_lines_back *lines, std::string_view bytes) {
  *lines = history_lines_back{};
  lines->bytes = bytes;
  lines->done = bytes.empty();
  lines->nul = memchr(bytes.data(), '\0', bytes.size()) != nullptr;
  if (!lines->done)
    start_at_end(lines);
}

bool history_line_back(history_lines_back *lines, std::string_view *line) {
  while (!lines->done) {
    auto newline = static_cast<const char *>(memrchr(lines->bytes.data(), '\n', lines->stop));
    if (newline == nullptr && lines->fd >= 0 && lines->from != lines->begin) {
      // The line begins before the bytes read.
      if (lines->stop > kLongestLine) {
        lines->too_long = true;
        break;
      }
      if (!read_earlier(lines))
        break;
      continue;
    }
    size_t start = newline != nullptr ? newline + 1 - lines->bytes.data() : 0;
    *line = lines->bytes.substr(start, lines->stop - start);
    lines->line_at = lines->from + start;
    lines->done = newline == nullptr;
    lines->stop = start - (newline != nullptr);
    return true;
  }
  lines->done = true;
  return false;
}

long history_read_tail(int fd, off_t size, long wanted, off_t *begin, bool *foreign) {
  history_lines_back lines;
  history_lines_back_open(&lines, fd, 0, size);
  off_t line_start = size; // the earliest line taken begins here
  long newlines = 0, taken = 0;
  std::string_view line;
  while (taken < wanted && history_line_back(&lines, &line)) {
    if (line.size() > kLongestLine) {
      *foreign = true;
      break;
    }
    newlines += taken > 0 || !lines.unended; // each line but an unended last one has its newline
    line_start = lines.line_at;
    taken++;
  }
  *foreign = *foreign || lines.too_long;
  if (taken == wanted && line_start > 0)
    newlines++; // the one before them: the file holds more lines
  if (begin != nullptr)
    *begin = line_start;
  return newlines;
}

long history_count_lines(int fd, off_t end, bool *foreign, bool counting) {
  long newlines = 0;
  off_t line_start = 0;
  std::string block;
  for (off_t from = 0; from < end; from += block.size()) {
    if (!history_read_range(fd, from, std::min<off_t>(end, from + kBlock), &block) || block.empty())
      return -1;
    const char *first = static_cast<const char *>(memchr(block.data(), '\n', block.size()));
    off_t line_end = first != nullptr ? from + (first - block.data()) : from + block.size();
    // A block is no longer than the longest line, so only the line it begins in can be longer.
    static_assert(kBlock <= kLongestLine);
    if (memchr(block.data(), '\0', block.size()) != nullptr ||
        line_end - line_start > static_cast<off_t>(kLongestLine)) {
      *foreign = true;
      return newlines;
    }
    if (first == nullptr)
      continue;
    const char *last = static_cast<const char *>(memrchr(block.data(), '\n', block.size()));
    if (counting)
      newlines += newlines_in(first, last + 1);
    line_start = from + (last - block.data()) + 1;
  }
  return newlines;
}

long long history_newest_start(const std::vector<history_span> &tails, long keep) {
  std::vector<long long> starts;
  long long start;
  for (history_span tail : tails) {
    history_lines_back lines;
    history_lines_back_open(&lines, tail.fd, tail.begin, tail.end);
    for (std::string_view line; history_line_back(&lines, &line);)
      if (history_record_start(line, &start))
        starts.push_back(start);
  }
  if (starts.size() <= static_cast<size_t>(keep) || keep <= 0)
    return LLONG_MIN;
  auto newest = starts.begin() + (keep - 1);
  std::nth_element(starts.begin(), newest, starts.end(), std::greater<long long>());
  return *newest;
}

long history_read_commands(history_span tail, long lines, long keep, long long since, bool *foreign,
                           std::vector<history_command> *commands) {
  // Room for them is made at once: grown step by step, the list held its old array beside one
  // twice as large.
  size_t first = commands->size();
  commands->reserve(first + std::min(keep, lines + 1));
  long unreadable = 0;
  history_record record;
  history_lines_back back;
  history_lines_back_open(&back, tail.fd, tail.begin, tail.end);
  // The newest `keep` commands, the latest first; end records and empty lines hold none.
  std::string_view line;
  for (bool last = true;
       commands->size() - first < static_cast<size_t>(keep) && history_line_back(&back, &line);
       last = false) {
    if (line.size() > kLongestLine || (back.nul && line.find('\0') != std::string_view::npos)) {
      *foreign = true;
      unreadable++;
      continue;
    }
    // The record glued onto a torn one is read on its own; the torn one counts as unreadable, as
    // does a record left unended at the end, which a write cut short left.
    if (last && back.unended && history_record_begins(line)) {
      unreadable++;
      continue;
    }
    for (size_t glued; (glued = history_record_glued(line)) != std::string_view::npos;) {
      unreadable++;
      line.remove_prefix(glued);
    }
    long long start;
    if (since != LLONG_MIN && !(history_record_start(line, &start) && start >= since))
      continue;
    history_record_read(line, &record);
    if (record.kind == record_kind::unreadable)
      unreadable++;
    else if (record.kind == record_kind::text && !record.text.empty())
      commands->push_back({LLONG_MIN, "", std::move(record.text)});
    else if (record.kind == record_kind::command && !record.text.empty())
      commands->push_back({record.start_ms, std::move(record.id), std::move(record.text)});
  }
  if (back.too_long) {
    *foreign = true;
    unreadable++;
  }
  std::reverse(commands->begin() + first, commands->end());
  return unreadable;
}

void history_load_commands(std::vector<history_command> *commands) {
  HISTORY_STATE *state = history_get_history_state();
  size_t capacity = commands->size() + state->length + 1;
  auto entries = static_cast<HIST_ENTRY **>(malloc(capacity * sizeof(HIST_ENTRY *)));
  if (entries == nullptr) {
    free(state);
    return;
  }
  int count = 0;
  for (history_command &command : *commands) {
    history_command taken = std::move(command); // freed at the end of the step
    // Each part is a block of its own, as the history library frees them one by one.
    auto entry = static_cast<HIST_ENTRY *>(malloc(sizeof(HIST_ENTRY)));
    char *line = strdup(taken.text.c_str());
    char *timestamp = static_cast<char *>(malloc(1));
    if (entry == nullptr || line == nullptr || timestamp == nullptr) {
      free(entry);
      free(line);
      free(timestamp);
      break;
    }
    timestamp[0] = '\0';
    *entry = {line, timestamp, nullptr};
    entries[count++] = entry;
  }
  for (int i = 0; i < state->length; i++)
    entries[count++] = state->entries[i];
  free(state->entries);
  HISTORY_STATE loaded = {entries, count, count, static_cast<int>(capacity), state->flags};
  history_set_history_state(&loaded);
  free(state);
}

void history_merge_commands(std::vector<history_command> *commands, long keep) {
  auto before = [](const history_command &a, const history_command &b) {
    return history_started_before(a.start_ms, a.id, b.start_ms, b.id);
  };
  // One file's commands are nearly always in order already; sorting them would only move them.
  if (!std::is_sorted(commands->begin(), commands->end(), before))
    std::stable_sort(commands->begin(), commands->end(), before);
  // Copies of a record share its start and id, so the order brings them together. The newest
  // `keep`, one of each, are gathered at the end of the list in their order, the rest erased.
  std::vector<history_command> &list = *commands;
  size_t kept = list.size(); // [kept, size) holds the commands kept
  for (size_t i = list.size(); i-- > 0 && list.size() - kept < static_cast<size_t>(keep);) {
    if (kept != list.size() && !list[i].id.empty() && list[i].id == list[kept].id &&
        list[i].start_ms == list[kept].start_ms)
      continue;
    if (--kept != i)
      list[kept] = std::move(list[i]);
  }
  list.erase(list.begin(), list.begin() + kept);
}
