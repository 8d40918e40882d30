#include "input/history_listing.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "error.h"
#include "input/history_lines.h"
#include "input/history_records.h"

namespace {

// A file is read in blocks this large: few reads, and each block searched while in the cache.
const size_t kBlock = 1 << 20;
// What a file is read into: a block, what is left of the line before it, and the newline before.
const size_t kBuffer = 2 * kBlock + 1;
// Up to this many commands still waiting for their ends, each end is searched for by its id;
// past it, every end record of a block is looked up among them.
const size_t kSearchedOneByOne = 8;
const char kEndMark[] = "\n#\\1\tend\t";

// Fills in the status and duration of *command from the end record `line`; false when the line
// is not one.
bool read_end(std::string_view line, history_record *record, listed_command *command) {
  history_record_read(line, record);
  if (record->kind != record_kind::end)
    return false;
  command->status = record->status;
  command->duration_ms = record->duration_ms;
  return true;
}

// The line of `text` that begins at `begin`, without its newline.
std::string_view line_at(std::string_view text, size_t begin) {
  return text.substr(begin, std::min(text.find('\n', begin), text.size()) - begin);
}

// Whether the line of `text` at `at` is the end record of the command `id`.
bool ends_command(std::string_view text, size_t at, const std::string &id) {
  const size_t mark = sizeof kEndMark - 2; // without its newline
  return text.compare(at, mark, kEndMark + 1) == 0 && text.compare(at + mark, id.size(), id) == 0 &&
         text.size() > at + mark + id.size() && text[at + mark + id.size()] == '\t';
}

// Finds in `text`, whole lines after a newline (text.data()[-1]), the ends of the commands of
// *found that *waiting names, each after its own record when it was found in `text` (from index
// `first_new` of *found on), and drops those found from *waiting.
void find_ends(std::string_view text, size_t first_new, std::vector<listed_command> *found,
               std::vector<size_t> *waiting) {
  history_record record;
  // Most ends follow their commands at once.
  auto next_line_ends = [&](size_t index) {
    listed_command &command = (*found)[index];
    return index >= first_new && ends_command(text, command.after, command.id) &&
           read_end(line_at(text, command.after), &record, &command);
  };
  waiting->erase(std::remove_if(waiting->begin(), waiting->end(), next_line_ends), waiting->end());
  if (waiting->empty())
    return;
  // Searched from the newline before each line, so that every end record is found at a mark.
  std::string_view lines(text.data() - 1, text.size() + 1);
  auto from = [&](size_t index) { return index < first_new ? 0 : (*found)[index].after; };
  if (waiting->size() <= kSearchedOneByOne) {
    std::vector<size_t> still;
    for (size_t index : *waiting) {
      std::string mark = kEndMark + (*found)[index].id + "\t";
      bool ended = false;
      for (size_t at = lines.find(mark, from(index)); !ended && at != std::string_view::npos;
           at = lines.find(mark, at + 1))
        ended = read_end(line_at(lines, at + 1), &record, &(*found)[index]);
      if (!ended)
        still.push_back(index);
    }
    *waiting = std::move(still);
    return;
  }
  std::unordered_map<std::string_view, size_t> by_id;
  for (size_t index : *waiting)
    by_id.emplace((*found)[index].id, index);
  const size_t id_at = sizeof kEndMark - 1;
  for (size_t at = lines.find(kEndMark); at != std::string_view::npos && !by_id.empty();
       at = lines.find(kEndMark, at + 1)) {
    size_t tab = lines.find('\t', at + id_at);
    if (tab == std::string_view::npos)
      break;
    auto named = by_id.find(lines.substr(at + id_at, tab - at - id_at));
    if (named != by_id.end() && at >= from(named->second) &&
        read_end(line_at(lines, at + 1), &record, &(*found)[named->second]))
      by_id.erase(named);
  }
  waiting->erase(std::remove_if(waiting->begin(), waiting->end(),
                                [&](size_t index) { return (*found)[index].status >= 0; }),
                 waiting->end());
}

// Appends the commands of the file open on fd that pass `filter` to *found, with their ends,
// reading it into `buffer`, of kBuffer bytes. False with errno set when a read fails.
bool read_file(int fd, const history_filter &filter, char *buffer,
               std::vector<listed_command> *found) {
  // [0, filled) has been read and not yet searched: the newline that ended the line before it,
  // then whole lines and the start of one, never longer than a block (a longer line is not one
  // kivsh writes, and is dropped as it comes), and room for a block more.
  buffer[0] = '\n';
  size_t filled = 1;
  bool skipping = false;       // amid a line too long to hold a command
  std::vector<size_t> waiting; // indices in *found of the file's commands not yet ended
  for (bool done = false; !done;) {
    ssize_t got;
    do
      got = read(fd, buffer + filled, kBlock);
    while (got < 0 && errno == EINTR);
    if (got < 0)
      return false;
    size_t fresh = filled;
    filled += got;
    done = got == 0;
    std::string_view held(buffer, filled);
    if (skipping) {
      size_t newline = held.find('\n', fresh);
      skipping = newline == std::string_view::npos;
      size_t dropped = skipping ? filled - 1 : newline;
      memmove(buffer + 1, buffer + 1 + dropped, filled - 1 - dropped);
      filled -= dropped;
      held = std::string_view(buffer, filled);
    }
    size_t whole = done ? filled : held.rfind('\n') + 1;
    std::string_view text(buffer + 1, whole - 1);
    size_t first_new = found->size();
    history_filter_scan(filter, text, found);
    for (size_t index = first_new; index < found->size(); index++)
      if (!(*found)[index].id.empty())
        waiting.push_back(index);
    if (!waiting.empty())
      find_ends(text, first_new, found, &waiting);
    memmove(buffer + 1, buffer + whole, filled - whole);
    filled -= whole - 1;
    if (filled - 1 > kBlock) {
      filled = 1;
      skipping = true;
    }
  }
  return true;
}

// Moves the commands of a folder's files into *merged in the order a session merges them
// (history_started_before; lines without a start first, in their files' order), keeping the first
// of each id, with the end a later copy has when it has none. Copies of a record share its start
// and id, so they come together.
void merge(std::vector<listed_command> *commands, std::vector<listed_command> *merged) {
  // The starts beside the indices, so that the sort reads the commands only on a tie.
  std::vector<std::pair<long long, size_t>> order;
  order.reserve(commands->size());
  for (size_t i = 0; i < commands->size(); i++)
    order.emplace_back((*commands)[i].start_ms, i);
  std::sort(order.begin(), order.end(), [&](const auto &a, const auto &b) {
    if (a.first != b.first)
      return a.first < b.first;
    const std::string &x = (*commands)[a.second].id, &y = (*commands)[b.second].id;
    if (history_started_before(a.first, x, b.first, y))
      return true;
    return !history_started_before(b.first, y, a.first, x) && a.second < b.second;
  });
  merged->reserve(merged->size() + commands->size());
  size_t first = merged->size();
  for (const auto &[start, i] : order) {
    listed_command &command = (*commands)[i];
    listed_command *kept = merged->size() > first ? &merged->back() : nullptr;
    if (kept == nullptr || command.id.empty() || command.id != kept->id ||
        command.start_ms != kept->start_ms) {
      merged->push_back(std::move(command));
    } else if (kept->status < 0) {
      kept->status = command.status;
      kept->duration_ms = command.duration_ms;
    }
  }
}

// Reads the file at `path` as read_file does. False with errno set when it cannot be read (EINVAL:
// it is not a regular file); a file that does not exist holds nothing.
bool read_path(const std::string &path, const history_filter &filter, char *buffer,
               std::vector<listed_command> *found) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT;
  struct stat held;
  bool read = fstat(fd, &held) == 0;
  if (read && !S_ISREG(held.st_mode)) {
    errno = S_ISDIR(held.st_mode) ? EISDIR : EINVAL;
    read = false;
  }
  read = read && read_file(fd, filter, buffer, found);
  int why = errno;
  close(fd);
  errno = why;
  return read;
}

} // namespace

bool history_listing_read(const std::vector<std::string> &files, bool merged,
                          const history_filter &filter, const char *name,
                          std::vector<listed_command> *commands) {
  bool all_read = true;
  std::vector<listed_command> found;
  // One buffer for every file, left as the reads fill it.
  std::unique_ptr<char[]> buffer(new char[kBuffer]);
  for (const std::string &path : files) {
    if (!read_path(path, filter, buffer.get(), &found)) {
      report_error("%s: %s: %s", name, path.c_str(),
                   errno == EINVAL ? "not a regular file" : strerror(errno));
      all_read = false;
    }
  }
  size_t first = commands->size();
  if (merged)
    merge(&found, commands);
  else
    std::move(found.begin(), found.end(), std::back_inserter(*commands));
  commands->erase(std::remove_if(commands->begin() + first, commands->end(),
                                 [&](const listed_command &command) {
                                   return !history_filter_admits_end(filter, command);
                                 }),
                  commands->end());
  return all_read;
}
