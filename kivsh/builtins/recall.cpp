// recall: the commands of the history, with when they started, how long they ran, how they ended
// and where, filtered; for people, or as fields for programs.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builtins/common.h"
#include "builtins/entries.h"
#include "error.h"
#include "input/history_file.h"
#include "input/history_filter.h"
#include "input/history_listing.h"
#include "input/history_records.h"

namespace {

const char kUsage[] = "usage: recall [-fhjrt] [-d DIR] [-H HOST] [-n COUNT] [-s SINCE] [TEXT...]";
const char kHelp[] =
    "Lists the commands of the history, newest first: when each started, how long it ran, its\n"
    "status, its folder and the command. Blank where the history does not say.\n"
    "  TEXT      commands that hold TEXT (words joined by spaces)\n"
    "  -d DIR    run in DIR or below it         -h  run here or below\n"
    "  -H HOST   run on the machine HOST        -f  ended with a status other than 0\n"
    "  -s SINCE  started since SINCE: YYYY-MM-DD[ HH:MM[:SS]], or back from now: 90s 15m 2h 3d 1w\n"
    "  -n COUNT  the newest COUNT only          -r  oldest first\n"
    "  -t        fields separated by tabs: start, duration (milliseconds), status, id, host,\n"
    "            folder, command, escaped as in the history's files\n"
    "  -j        JSON, an object a line: start, duration, status, id, host, folder, command\n";
// Output is written in pieces of about this size.
const size_t kPiece = 64 * 1024;

enum class form { people, fields, json };

struct request {
  history_filter filter;
  long count = -1; // -1: all
  bool oldest_first = false;
  form shown = form::people;
};

int usage_error(const char *format, const char *what) {
  report_error(format, what);
  report_error("recall: %s", kUsage);
  return 2;
}

long long now_ms() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// `dir` as records name folders: the path the system resolves it to where it exists, else made
// absolute from the current folder; without a trailing '/' but for the root.
std::string folder_named(const char *dir) {
  std::string folder;
  if (char *resolved = realpath(dir, nullptr)) {
    folder = resolved;
    free(resolved);
    return folder;
  }
  if (dir[0] != '/') {
    char *here = getcwd(nullptr, 0);
    folder = std::string(here != nullptr ? here : "") + "/";
    free(here);
  }
  folder += dir;
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder;
}

// Reads the options of argv into *asked. The status to end with when they are not right (2, or 0
// for --help, the help written), else -1; *operands then points at the first operand.
int read_options(char **argv, request *asked, char ***operands) {
  char **arg = argv + 1;
  for (; *arg != nullptr && (*arg)[0] == '-' && (*arg)[1] != '\0'; arg++) {
    if (strcmp(*arg, "--") == 0) {
      arg++;
      break;
    }
    if (strcmp(*arg, "--help") == 0)
      return builtin_print("recall", std::string(kUsage) + "\n" + kHelp) ? 0 : 2;
    for (const char *letter = *arg + 1; *letter != '\0'; letter++) {
      char option[3] = {'-', *letter, '\0'};
      if (strchr("fhjrt", *letter) == nullptr) {
        if (strchr("dHns", *letter) == nullptr)
          return usage_error("recall: %s: unknown option", option);
        const char *value = letter[1] != '\0' ? letter + 1 : *++arg;
        if (value == nullptr)
          return usage_error("recall: %s: needs a value", option);
        if (*letter == 'd') {
          asked->filter.folder = folder_named(value);
        } else if (*letter == 'H') {
          asked->filter.host = value;
        } else if (*letter == 'n' && !parse_count(value, LONG_MAX, &asked->count)) {
          return usage_error("recall: -n: %s: not a count", value);
        } else if (*letter == 's' &&
                   !history_since_parse(value, now_ms(), &asked->filter.since_ms)) {
          return usage_error("recall: -s: %s: not a time (YYYY-MM-DD[ HH:MM[:SS]], or back "
                             "from now: 90s 15m 2h 3d 1w)",
                             value);
        }
        break;
      }
      if (*letter == 'f')
        asked->filter.failed_only = true;
      else if (*letter == 'h')
        asked->filter.folder = folder_named(".");
      else if (*letter == 'r')
        asked->oldest_first = true;
      else
        asked->shown = *letter == 'j' ? form::json : form::fields;
    }
  }
  *operands = arg;
  return -1;
}

// How long a command ran, in its largest units: 12ms, 1.2s, 42s, 3m04s, 2h05m, 3d04h.
std::string duration_text(long long ms) {
  char text[32];
  if (ms < 1000)
    snprintf(text, sizeof text, "%lldms", ms);
  else if (ms < 10 * 1000)
    snprintf(text, sizeof text, "%lld.%llds", ms / 1000, ms % 1000 / 100);
  else if (ms < 60 * 1000)
    snprintf(text, sizeof text, "%llds", ms / 1000);
  else if (ms < 3600 * 1000)
    snprintf(text, sizeof text, "%lldm%02llds", ms / 60000, ms / 1000 % 60);
  else if (ms < 24 * 3600 * 1000)
    snprintf(text, sizeof text, "%lldh%02lldm", ms / 3600000, ms / 60000 % 60);
  else
    snprintf(text, sizeof text, "%lldd%02lldh", ms / 86400000, ms / 3600000 % 24);
  return text;
}

// A start as local time, "YYYY-MM-DD HH:MM:SS", kept for the next: commands come in runs of one
// second, whose text is worked out once for a listing.
struct start_text {
  time_t second = -1;
  std::string text;
};

const std::string &start_of(long long ms, start_text *last) {
  time_t seconds = ms / 1000;
  if (seconds == last->second)
    return last->text;
  struct tm local;
  char written[32] = "";
  if (localtime_r(&seconds, &local) != nullptr)
    strftime(written, sizeof written, "%Y-%m-%d %H:%M:%S", &local);
  last->second = seconds;
  last->text = written;
  return last->text;
}

// `text` as a JSON string.
void append_json_string(const std::string &text, std::string *out) {
  out->push_back('"');
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(c);
    } else if (c == '\n') {
      out->append("\\n");
    } else if (c == '\t') {
      out->append("\\t");
    } else if (c < 0x20) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04x", c);
      out->append(escape);
    } else {
      out->push_back(c);
    }
  }
  out->push_back('"');
}

// Appends `text` as a terminal shows it harmlessly: a control character as ^X (ESC as ^[, DEL as
// ^?), so that no record, a synced one from another machine included, can drive the terminal;
// each later line of a command indented by `indent` spaces, under the first.
void append_visible(const std::string &text, size_t indent, std::string *out) {
  size_t plain = 0; // where the bytes not yet appended begin
  for (size_t at = 0; at < text.size(); at++) {
    unsigned char c = text[at];
    if ((c >= 0x20 && c != 0x7f) || c == '\t')
      continue;
    out->append(text, plain, at - plain);
    plain = at + 1;
    if (c == '\n') {
      out->push_back('\n');
      out->append(indent, ' ');
    } else {
      out->push_back('^');
      out->push_back(static_cast<char>(c ^ 0x40));
    }
  }
  out->append(text, plain, std::string::npos);
}

// Appends the line that shows `command` as `shown` asks, the text of its start kept in *last.
void append_line(const listed_command &command, form shown, start_text *last, std::string *out) {
  bool timed = command.start_ms != LLONG_MIN, ended = command.status >= 0;
  if (shown == form::people) {
    char prefix[64];
    snprintf(prefix, sizeof prefix, "%-19s  %6s  %3s  ",
             timed ? start_of(command.start_ms, last).c_str() : "",
             ended ? duration_text(command.duration_ms).c_str() : "",
             ended ? std::to_string(command.status).c_str() : "");
    size_t line_start = out->size();
    out->append(prefix);
    append_visible(command.folder, 0, out);
    out->append(timed ? "  " : "");
    append_visible(command.text, out->size() - line_start, out);
  } else if (shown == form::fields) {
    if (timed)
      out->append(std::to_string(command.start_ms));
    out->push_back('\t');
    if (ended)
      out->append(std::to_string(command.duration_ms))
          .append("\t")
          .append(std::to_string(command.status));
    else
      out->push_back('\t');
    for (const std::string *field : {&command.id, &command.host, &command.folder, &command.text})
      out->append("\t").append(history_field_escaped(*field));
  } else {
    auto number = [&](const char *key, bool known, long long value) {
      out->append(key).append(known ? std::to_string(value) : "null");
    };
    number("{\"start\":", timed, command.start_ms);
    number(",\"duration\":", ended, command.duration_ms);
    number(",\"status\":", ended, command.status);
    const struct {
      const char *key;
      const std::string &value;
    } strings[] = {{",\"id\":", command.id},
                   {",\"host\":", command.host},
                   {",\"folder\":", command.folder},
                   {",\"command\":", command.text}};
    for (const auto &string : strings) {
      out->append(string.key);
      if (timed || &string.value == &command.text)
        append_json_string(string.value, out);
      else
        out->append("null");
    }
    out->push_back('}');
  }
  out->push_back('\n');
}

} // namespace

int recall_builtin(char **argv) {
  request asked;
  char **operands;
  int status = read_options(argv, &asked, &operands);
  if (status >= 0)
    return status;
  for (char **word = operands; *word != nullptr; word++)
    asked.filter.text += (word == operands ? "" : " ") + std::string(*word);
  bool folder;
  std::vector<std::string> files = history_file_sources(history_file_path(), &folder);
  std::vector<listed_command> commands;
  bool all_read = history_listing_read(files, folder, asked.filter, "recall", &commands);
  size_t shown = asked.count < 0 ? commands.size()
                                 : std::min(commands.size(), static_cast<size_t>(asked.count));
  std::string out;
  start_text last;
  for (size_t i = 0; i < shown; i++) {
    size_t index = asked.oldest_first ? commands.size() - shown + i : commands.size() - 1 - i;
    append_line(commands[index], asked.shown, &last, &out);
    if (out.size() >= kPiece || i + 1 == shown) {
      if (!builtin_print("recall", out))
        return 2;
      out.clear();
    }
  }
  return !all_read ? 2 : shown > 0 ? 0 : 1;
}
