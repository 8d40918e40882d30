#include "input/history_records.h"

#include <array>
#include <charconv>

namespace {

// Every record begins so: '#' makes the line a comment to sh, and "#\" never begins a line an
// older kivsh wrote, as it kept no comments and escaped every backslash after a '#'.
const char kMark[] = "#\\";
const char kVersion[] = "1";
const char kCommand[] = "cmd";
const char kEnd[] = "end";

// The text history_field_escaped wrote; a backslash before any other character stands for that
// character.
std::string unescaped(std::string_view text) {
  size_t backslash = text.find('\\');
  if (backslash == std::string_view::npos)
    return std::string(text);
  std::string out(text.substr(0, backslash));
  out.reserve(text.size());
  for (size_t i = backslash; i < text.size(); i++) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      c = text[++i];
      c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    out += c;
  }
  return out;
}

// The fields of a record's line between tabs: as many as a record has at most, and one more
// holding the rest when there are more.
struct fields {
  std::array<std::string_view, 8> at;
  size_t count = 0;
};

fields fields_of(std::string_view line) {
  fields found;
  for (size_t begin = 0;;) {
    size_t tab =
        found.count + 1 < found.at.size() ? line.find('\t', begin) : std::string_view::npos;
    found.at[found.count++] = line.substr(begin, tab == std::string_view::npos ? tab : tab - begin);
    if (tab == std::string_view::npos)
      return found;
    begin = tab + 1;
  }
}

// A whole decimal number, optionally negative, into *value.
bool read_number(std::string_view field, long long *value) {
  const char *end = field.data() + field.size();
  auto [stop, error] = std::from_chars(field.data(), end, *value);
  return error == std::errc() && stop == end;
}

// Reads the fields after the version into *record; false when they do not make one.
bool read_fields(const fields &found, history_record *record) {
  const std::string_view *fields = found.at.data();
  long long number = 0;
  if (found.count == 7 && fields[1] == kCommand && !fields[2].empty() &&
      read_number(fields[3], &record->start_ms)) {
    record->kind = record_kind::command;
    record->id = fields[2];
    record->host = unescaped(fields[4]);
    record->folder = unescaped(fields[5]);
    record->text = unescaped(fields[6]);
    return true;
  }
  if (found.count == 5 && fields[1] == kEnd && !fields[2].empty() &&
      read_number(fields[3], &number) && number >= 0 && number <= 255 &&
      read_number(fields[4], &record->duration_ms)) {
    record->kind = record_kind::end;
    record->id = fields[2];
    record->status = static_cast<int>(number);
    return true;
  }
  return false;
}

} // namespace

std::string history_field_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  return out;
}

std::string history_record_line(const history_record &record) {
  std::string line = std::string(kMark) + kVersion + "\t";
  if (record.kind == record_kind::end)
    return line + kEnd + "\t" + record.id + "\t" + std::to_string(record.status) + "\t" +
           std::to_string(record.duration_ms);
  return line + kCommand + "\t" + record.id + "\t" + std::to_string(record.start_ms) + "\t" +
         history_field_escaped(record.host) + "\t" + history_field_escaped(record.folder) + "\t" +
         history_field_escaped(record.text);
}

void history_record_read(std::string_view line, history_record *record) {
  *record = history_record{};
  if (line.compare(0, sizeof kMark - 1, kMark) != 0) {
    // '#' alone marks a command of several lines of a file written before records: escaped as a
    // record's text is. A line of one command never begins with '#', which would make it a
    // comment, and no comment is recorded.
    record->text = line.empty() || line[0] != '#' ? std::string(line) : unescaped(line.substr(1));
    return;
  }
  fields found = fields_of(line.substr(sizeof kMark - 1));
  if (found.at[0] != kVersion || !read_fields(found, record)) {
    *record = history_record{};
    record->kind = record_kind::unreadable;
  }
}

bool history_record_start(std::string_view line, long long *start_ms) {
  static const std::string begin = std::string(kMark) + kVersion + "\t" + kCommand + "\t";
  if (line.compare(0, begin.size(), begin) != 0)
    return false;
  size_t id_end = line.find('\t', begin.size());
  size_t start_end = id_end == std::string_view::npos ? id_end : line.find('\t', id_end + 1);
  return start_end != std::string_view::npos &&
         read_number(line.substr(id_end + 1, start_end - id_end - 1), start_ms);
}

bool history_record_is_end(std::string_view line) {
  static const std::string begin = std::string(kMark) + kVersion + "\t" + kEnd + "\t";
  return line.compare(0, begin.size(), begin) == 0;
}

std::string_view history_record_id(std::string_view line) {
  static const std::string begin = std::string(kMark) + kVersion + "\t";
  if (line.compare(0, begin.size(), begin) != 0)
    return {};
  line.remove_prefix(begin.size());
  for (const char *kind : {kCommand, kEnd}) {
    std::string_view name = kind;
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
        line[name.size()] == '\t') {
      std::string_view id = line.substr(name.size() + 1);
      return id.substr(0, id.find('\t'));
    }
  }
  return {};
}

bool history_record_begins(std::string_view line) {
  // A write cut short after its first byte leaves '#' alone, which holds no command either.
  return line.compare(0, sizeof kMark - 1, kMark) == 0 || line == "#";
}

// Inside a record, a backslash is always followed by another, 'n' or 't', and a tab never follows
// a digit escaped: "#\" with digits and a tab after it can only begin another record.
size_t history_record_glued(std::string_view line) {
  if (line.empty() || line[0] != '#') // a torn record begins with at least its '#'
    return std::string_view::npos;
  for (size_t at = line.find(kMark, 1); at != std::string_view::npos;
       at = line.find(kMark, at + 1)) {
    size_t digits = line.find_first_not_of("0123456789", at + sizeof kMark - 1);
    if (digits != std::string_view::npos && digits > at + sizeof kMark - 1 && line[digits] == '\t')
      return at;
  }
  return std::string_view::npos;
}
