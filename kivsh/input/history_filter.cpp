#include "input/history_filter.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "input/history_lines.h"
#include "input/history_records.h"

namespace {

// Whether `folder` is `top` or lies below it.
bool within(const std::string &folder, const std::string &top) {
  if (folder.compare(0, top.size(), top) != 0)
    return false;
  return folder.size() == top.size() || top == "/" || folder[top.size()] == '/';
}

// The command `line` holds, into *command; false when it holds none.
bool read_command(std::string_view line, history_record *record, listed_command *command) {
  if (!history_line_writable(line) || history_record_is_end(line))
    return false;
  history_record_read(line, record);
  if (record->text.empty() ||
      (record->kind != record_kind::text && record->kind != record_kind::command))
    return false;
  *command = listed_command{};
  if (record->kind == record_kind::command) {
    command->start_ms = record->start_ms;
    command->id = std::move(record->id);
    command->host = std::move(record->host);
    command->folder = std::move(record->folder);
  }
  command->text = std::move(record->text);
  return true;
}

// The decimal digits at *text, moving it past them, into *value; false without exactly `count`.
bool read_digits(const char **text, int count, int *value) {
  *value = 0;
  for (int i = 0; i < count; i++, ++*text) {
    if (**text < '0' || **text > '9')
      return false;
    *value = *value * 10 + (**text - '0');
  }
  return true;
}

// "YYYY-MM-DD", a time of day "HH:MM[:SS]" after it or a 'T' optional, in local time.
bool read_date(const char *text, long long *ms) {
  struct tm when = {};
  int year, month, day;
  if (!read_digits(&text, 4, &year) || *text++ != '-' || !read_digits(&text, 2, &month) ||
      *text++ != '-' || !read_digits(&text, 2, &day))
    return false;
  if (*text == ' ' || *text == 'T') {
    text++;
    if (!read_digits(&text, 2, &when.tm_hour) || *text++ != ':' ||
        !read_digits(&text, 2, &when.tm_min))
      return false;
    if (*text == ':' && (++text, !read_digits(&text, 2, &when.tm_sec)))
      return false;
  }
  if (*text != '\0' || when.tm_hour > 23 || when.tm_min > 59 || when.tm_sec > 59)
    return false;
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_isdst = -1;
  time_t seconds = mktime(&when);
  // mktime moves a day past its month's end into the next month: no such date was meant.
  if (seconds == static_cast<time_t>(-1) || when.tm_mon != month - 1 || when.tm_mday != day)
    return false;
  *ms = seconds * 1000LL;
  return true;
}

// The index in `needle` of the byte that the start of `text` holds least often.
size_t rarest_byte(std::string_view needle, std::string_view text) {
  const size_t kSample = 16 * 1024;
  size_t counts[256] = {};
  for (unsigned char c : text.substr(0, kSample))
    counts[c]++;
  size_t rarest = 0;
  for (size_t i = 1; i < needle.size(); i++)
    if (counts[static_cast<unsigned char>(needle[i])] <
        counts[static_cast<unsigned char>(needle[rarest])])
      rarest = i;
  return rarest;
}

// Where `text` holds `needle` first from `from` on, npos when nowhere: found by its byte at
// `rare`, which memchr finds at memory speed, the rarer the fewer places to compare.
size_t find_needle(std::string_view text, size_t from, std::string_view needle, size_t rare) {
  for (size_t at = from + rare; at < text.size();) {
    auto hit = static_cast<const char *>(memchr(text.data() + at, needle[rare], text.size() - at));
    if (hit == nullptr)
      return std::string_view::npos;
    size_t start = hit - text.data() - rare;
    if (text.compare(start, needle.size(), needle) == 0)
      return start;
    at = hit - text.data() + 1;
  }
  return std::string_view::npos;
}

} // namespace

bool history_filter_admits(const history_filter &filter, const listed_command &command) {
  return (filter.text.empty() || command.text.find(filter.text) != std::string::npos) &&
         (filter.host.empty() || command.host == filter.host) &&
         command.start_ms >= filter.since_ms &&
         (filter.folder.empty() ||
          (!command.folder.empty() && within(command.folder, filter.folder)));
}

bool history_filter_admits_end(const history_filter &filter, const listed_command &command) {
  return !filter.failed_only || command.status > 0;
}

void history_filter_scan(const history_filter &filter, std::string_view bytes,
                         std::vector<listed_command> *found) {
  // The text as a record's field holds it. When that is the text itself (it has no backslash, tab
  // or newline), every line that holds the command holds it as it lies, a line of an older file
  // too, and only those lines need decoding; the decoded command is searched again, as the bytes
  // found may span a field's end or an escape.
  std::string needle = history_field_escaped(filter.text);
  bool searched = !filter.text.empty() && needle == filter.text;
  size_t rare = searched ? rarest_byte(needle, bytes) : 0;
  history_record record;
  listed_command command;
  for (size_t begin = 0; begin < bytes.size();) {
    if (searched) {
      size_t hit = find_needle(bytes, begin, needle, rare);
      if (hit == std::string_view::npos)
        return;
      auto newline = static_cast<const char *>(memrchr(bytes.data() + begin, '\n', hit - begin));
      if (newline != nullptr)
        begin = newline + 1 - bytes.data();
    }
    auto newline =
        static_cast<const char *>(memchr(bytes.data() + begin, '\n', bytes.size() - begin));
    size_t end = newline != nullptr ? newline - bytes.data() : bytes.size();
    if (read_command(bytes.substr(begin, end - begin), &record, &command) &&
        history_filter_admits(filter, command)) {
      command.after = std::min(end + 1, bytes.size());
      found->push_back(std::move(command));
    }
    begin = end + 1;
  }
}

bool history_since_parse(const char *text, long long now_ms, long long *since_ms) {
  static const struct {
    char unit;
    long long ms;
  } kUnits[] = {{'s', 1000},
                {'m', 60 * 1000},
                {'h', 3600 * 1000},
                {'d', 24 * 3600 * 1000},
                {'w', 7 * 24 * 3600 * 1000}};
  size_t digits = strspn(text, "0123456789");
  if (digits > 0 && digits <= 9 && text[digits] != '\0' && text[digits + 1] == '\0') {
    for (const auto &unit : kUnits)
      if (text[digits] == unit.unit) {
        *since_ms = now_ms - atoll(text) * unit.ms;
        return true;
      }
    return false;
  }
  return read_date(text, since_ms);
}
