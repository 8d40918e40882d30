// Word expansion in one pass over the word as written. Fields are built as the word is read: the
// value of an unquoted parameter or command substitution is split on IFS as it is appended, so
// that literal text and quoted parts are never split, and each finished field goes through
// pathname expansion when an unquoted pattern character is in it.
#include "expand.h"

#include <algorithm>
#include <fnmatch.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string_view>
#include <unistd.h>

#include "arith.h"
#include "error.h"
#include "options.h"
#include "pathnames.h"
#include "shell.h"
#include "syntax/lexer.h"
#include "syntax/tree.h"
#include "vars.h"

expansion_hooks expand_hooks;

namespace {

// What a byte of an unquoted expansion's result is to field splitting.
enum split_class : unsigned char { FIELD_BYTE, PATTERN_BYTE, IFS_WHITE, IFS_OTHER };

// The state of expanding one word, and what the context asks of it.
struct expansion {
  bool split = false;          // field splitting and pathname expansion: command words
  bool pattern = false;        // quoted pattern characters kept apart: case patterns
  bool here_document = false;  // a here-document's body: " is an ordinary character
  bool assignment = false;     // tilde after each unquoted : as well
  bool split_literals = false; // unquoted literal text is split too: ${x-a b}
  std::vector<std::string> *fields = nullptr; // where finished fields go when splitting
  std::string *text = nullptr;                // the field being built, quotes removed
  // The word as written, and the ends of its command substitutions still to be reached, looked
  // up at the first.
  const char *word = nullptr;
  const unsigned *next_end = nullptr;
  const unsigned *last_end = nullptr;
  // Offsets in *text of quoted characters that a pattern would take as special
  // (is_special_in_pattern): kept only when splitting, the only time a field can become a pattern.
  std::vector<size_t> quoted_specials;
  // The field exists even when empty: quotes or characters made it.
  bool open = false;
  // An unquoted *, ? or [ is in the field.
  bool glob = false;
  // IFS white space just ended a field: an IFS character other than white space that follows
  // belongs to the same boundary.
  bool after_white = false;
  // IFS, looked up at the first split.
  std::string_view ifs;
  bool ifs_known = false;
};

bool is_pattern_character(char c) {
  return c == '*' || c == '?' || c == '[';
}

// Characters a pattern gives a meaning of their own: *, ?, [ and backslashes, and inside brackets
// ], ! and ^ (negation) and - (ranges). Quoted, each stands for itself.
bool is_special_in_pattern(char c) {
  switch (c) {
  case '*':
  case '?':
  case '[':
  case ']':
  case '\\':
  case '!':
  case '^':
  case '-':
    return true;
  }
  return false;
}

// Characters that end a run of plain text outside quotes; inside double quotes.
bool is_special_unquoted(char c) {
  return c == '\'' || c == '"' || c == '\\' || c == '$' || c == '`' || c == ':' || c == '\0';
}
bool is_special_quoted(char c) {
  return c == '"' || c == '\\' || c == '$' || c == '`' || c == '\0';
}

// Appends text already known to hold an unquoted pattern character (`glob`) or not. Appending
// nothing changes nothing: an empty expansion neither makes a field nor ends one.
void append_scanned(expansion *e, const char *s, size_t length, bool glob) {
  if (length == 0)
    return;
  e->text->append(s, length);
  e->glob |= glob;
  e->open = true;
  e->after_white = false;
}

void append_unquoted(expansion *e, const char *s, size_t length) {
  bool glob = e->glob;
  for (size_t i = 0; i < length && !glob; i++)
    glob = is_pattern_character(s[i]);
  append_scanned(e, s, length, glob);
}

void append_quoted(expansion *e, const char *s, size_t length) {
  if (length == 0)
    return;
  if (e->split || e->pattern)
    for (size_t i = 0; i < length; i++)
      if (is_special_in_pattern(s[i]))
        e->quoted_specials.push_back(e->text->size() + i);
  e->text->append(s, length);
  e->open = true;
  e->after_white = false;
}

// The field as a pattern for pathname expansion: its quoted special characters escaped.
std::string pattern_of(const expansion *e) {
  std::string pattern;
  size_t from = 0;
  for (size_t offset : e->quoted_specials) {
    pattern.append(*e->text, from, offset - from);
    pattern.push_back('\\');
    from = offset;
  }
  pattern.append(*e->text, from, std::string::npos);
  return pattern;
}

// Hands the field on: the paths it matches when it is a pattern that matches any, else itself.
// A [ matches only itself without a ] after it, so that a field whose only pattern characters
// are such brackets, `[` above all, needs no look at the folder.
void end_field(expansion *e) {
  const std::string &t = *e->text;
  bool pattern = e->glob && (t.find_first_of("*?") != std::string::npos ||
                             t.find(']', t.find('[')) != std::string::npos);
  if (!pattern || option_on(OPTION_NOGLOB) || !expand_pathname(pattern_of(e), e->fields))
    e->fields->push_back(std::move(*e->text));
  e->text->clear();
  e->quoted_specials.clear();
  e->open = false;
  e->glob = false;
}

std::string_view ifs(expansion *e) {
  if (!e->ifs_known) {
    const std::string *value = var_find("IFS");
    e->ifs = value == nullptr ? std::string_view(" \t\n") : std::string_view(*value);
    e->ifs_known = true;
  }
  return e->ifs;
}

// The class of every byte under the current IFS. The table is made again only when IFS changed
// since it was last made, which scripts seldom do.
const split_class *split_classes(expansion *e) {
  static std::string made_for;
  static bool made = false;
  static split_class classes[256];
  std::string_view separators = ifs(e);
  if (!made || separators != made_for) {
    for (int c = 0; c < 256; c++)
      classes[c] = is_pattern_character(static_cast<char>(c)) ? PATTERN_BYTE : FIELD_BYTE;
    for (char c : separators)
      classes[static_cast<unsigned char>(c)] =
          c == ' ' || c == '\t' || c == '\n' ? IFS_WHITE : IFS_OTHER;
    made_for.assign(separators.data(), separators.size());
    made = true;
  }
  return classes;
}

// At most how many fields splitting the `length` bytes at `s` makes or ends: one for each IFS
// character other than white space and each run of white space, and one more.
size_t fields_at_most(const split_class *classes, const char *s, size_t length) {
  size_t count = 1;
  bool white = false;
  for (const char *end = s + length; s < end; s++) {
    split_class c = classes[static_cast<unsigned char>(*s)];
    count += c == IFS_OTHER || (c == IFS_WHITE && !white);
    white = c == IFS_WHITE;
  }
  return count;
}

// Makes room for the fields of splitting `length` bytes at `s` at once when they could outgrow
// the list: growing it step by step to 1e5 fields held the old array beside one twice as large.
void reserve_fields(expansion *e, const split_class *classes, const char *s, size_t length) {
  std::vector<std::string> &fields = *e->fields;
  if (fields.size() + length + 1 <= fields.capacity())
    return;
  size_t needed = fields.size() + fields_at_most(classes, s, length);
  if (needed > fields.capacity())
    fields.reserve(std::max(needed, 2 * fields.capacity()));
}

// Appends the result of an unquoted expansion, its IFS characters ending fields: a run of IFS
// white space is one boundary (none at the start or end), each other IFS character is one,
// taking the white space around it.
void append_split(expansion *e, const char *s, size_t length) {
  const split_class *classes = split_classes(e);
  reserve_fields(e, classes, s, length);
  const char *end = s + length;
  while (s < end) {
    const char *plain = s;
    bool glob = false;
    split_class c = FIELD_BYTE;
    for (; plain < end; plain++) {
      c = classes[static_cast<unsigned char>(*plain)];
      if (c >= IFS_WHITE)
        break;
      glob |= c == PATTERN_BYTE;
    }
    append_scanned(e, s, plain - s, glob);
    if (plain == end)
      break;
    if (c == IFS_WHITE) {
      if (e->open) {
        end_field(e);
        e->after_white = true;
      }
    } else {
      if (e->open || !e->after_white)
        end_field(e);
      e->after_white = false;
    }
    s = plain + 1;
  }
}

void append_value(expansion *e, std::string_view value, bool quoted) {
  if (quoted)
    append_quoted(e, value.data(), value.size());
  else if (e->split)
    append_split(e, value.data(), value.size());
  else
    append_unquoted(e, value.data(), value.size());
}

void append_number(expansion *e, long number, bool quoted) {
  char digits[24];
  int length = snprintf(digits, sizeof digits, "%ld", number);
  append_value(e, std::string_view(digits, length), quoted);
}

// $@ and $*. Quoted $@ is a field per parameter, unquoted $@ and $* too (each one then split);
// where there is no splitting, or for quoted $*, they are joined: $@ by spaces, $* by the first
// character of IFS. *saw_at tells the enclosing double quotes that "$@" decides alone whether
// they make a field.
void append_positional(expansion *e, char which, bool quoted, bool *saw_at) {
  const std::vector<std::string> &all = parameters.positional;
  if (e->split && quoted && which == '@') {
    *saw_at = true;
    for (size_t i = 0; i < all.size(); i++) {
      if (i > 0)
        end_field(e);
      append_quoted(e, all[i].data(), all[i].size());
      e->open = true;
    }
  } else if (e->split && !quoted) {
    for (size_t i = 0; i < all.size(); i++) {
      if (i > 0 && e->open)
        end_field(e);
      e->after_white = false;
      append_split(e, all[i].data(), all[i].size());
    }
  } else {
    std::string_view separator = " ";
    if (which == '*')
      separator = ifs(e).substr(0, 1);
    std::string joined;
    for (size_t i = 0; i < all.size(); i++) {
      if (i > 0)
        joined.append(separator.data(), separator.size());
      joined.append(all[i]);
    }
    append_value(e, joined, quoted);
  }
}

// Appends special or positional parameter `name` (one of @*#?-$! or digits); false when it is
// neither, for the caller to report.
bool append_parameter(expansion *e, std::string_view name, bool quoted, bool *saw_at) {
  if (name.size() == 1) {
    switch (name[0]) {
    case '@':
    case '*':
      append_positional(e, name[0], quoted, saw_at);
      return true;
    case '#':
      append_number(e, (long)parameters.positional.size(), quoted);
      return true;
    case '?':
      append_number(e, shell.last_status, quoted);
      return true;
    case '$':
      append_number(e, parameters.shell_pid, quoted);
      return true;
    case '!':
      if (shell.last_background != 0)
        append_number(e, shell.last_background, quoted);
      return true;
    case '-':
      append_value(e, shell.option_letters, quoted);
      return true;
    }
  }
  size_t number = 0;
  for (char c : name) {
    if (c < '0' || c > '9')
      return false;
    number = number > 99999999 ? number : number * 10 + (c - '0');
  }
  if (name.empty())
    return false;
  if (number == 0)
    append_value(e, shell.name, quoted);
  else if (number <= parameters.positional.size())
    append_value(e, parameters.positional[number - 1], quoted);
  return true;
}

// A variable's value; LINENO is the number of the line being run, whatever it was set to.
void append_variable(expansion *e, std::string_view name, bool quoted) {
  if (name.size() == 6 && name == "LINENO") {
    append_number(e, shell.line, quoted);
    return;
  }
  if (const std::string *value = var_find(name))
    append_value(e, *value, quoted);
}

// Reads the word `written` from the start.
void start_word(expansion *e, const char *written) {
  e->word = written;
  e->next_end = nullptr;
}

// The ) or ` that closes the substitution that begins at `at`, the next one of the word: as the
// parser noted it, or, in a text it did not note (a here-document's body), as the lexer finds it.
// Null when there is none.
// Looks up the notes of the word's substitutions, the first time they are needed.
void look_up_notes(expansion *e) {
  if (e->next_end == nullptr) {
    unsigned count;
    e->next_end = substitution_ends(e->word, &count);
    e->last_end = e->next_end + count;
  }
}

const char *next_substitution_end(expansion *e, const char *at) {
  if (e->word == nullptr)
    return substitution_close(at, at + strlen(at));
  look_up_notes(e);
  return e->next_end != e->last_end ? e->word + *e->next_end++ : nullptr;
}

// Passes over the notes of the substitutions before `close`, those in the word of a ${...}: that
// word is read from a copy, where the lexer finds its substitutions again.
void skip_substitutions_before(expansion *e, const char *close) {
  if (e->word == nullptr)
    return;
  look_up_notes(e);
  while (e->next_end != e->last_end && e->word + *e->next_end < close)
    e->next_end++;
}

// Runs `command` and appends its output without the trailing newlines.
bool append_substitution(expansion *e, const std::string &command, bool quoted) {
  std::string output;
  int status;
  if (!expand_hooks.substitute(command, &output, &status))
    return false;
  shell.last_substitution_status = status;
  // NUL bytes cannot be in a field or a variable: they are dropped, as sh drops them.
  if (output.find('\0') != std::string::npos)
    output.erase(std::remove(output.begin(), output.end(), '\0'), output.end());
  size_t kept = output.find_last_not_of('\n');
  output.resize(kept == std::string::npos ? 0 : kept + 1);
  if (!e->split && !e->pattern && e->text->empty() && !output.empty()) {
    // The whole text so far, as in x=$(cmd): taken over rather than copied, so that a large
    // output is never held twice.
    *e->text = std::move(output);
    e->open = true;
    e->after_white = false;
    return true;
  }
  append_value(e, output, quoted);
  return true;
}

// A failed expansion ends a script, as in sh, and at a terminal the rest of the line. Returns
// false.
bool fail_expansion() {
  if (!shell.interactive)
    shell.exit_requested = true;
  else
    shell.unwind = unwinding::abandoning;
  return false;
}

bool report_unterminated(const char *what) {
  report_error("unterminated %s", what);
  return false;
}

// The backquoted command at *cursor (on the opening backquote), its backslashes before $, `
// and \ (and " inside double quotes) taken away.
bool expand_backquote(expansion *e, const char **cursor, bool quoted) {
  const char *start = *cursor + 1;
  const char *end = next_substitution_end(e, *cursor);
  if (end == nullptr)
    return report_unterminated("backquote");
  std::string command;
  for (const char *p = start; p < end; p++) {
    if (*p == '\\' && (p[1] == '$' || p[1] == '`' || p[1] == '\\' || (quoted && p[1] == '"')))
      p++;
    command.push_back(*p);
  }
  *cursor = end + 1;
  return append_substitution(e, command, quoted);
}

bool expand_quoted_run(expansion *e, const char **cursor, bool *saw_at);

// Appends the value of the arithmetic expression [from, to) of the word, once it is expanded as in
// double quotes (a " in it stays, as sh has it). Its substitutions are read from a copy of the
// word up to its end, where the notes of their ends hold (of the expression alone in a text
// without notes).
bool append_arithmetic(expansion *e, const char *from, const char *to, bool quoted) {
  const char *origin = e->word != nullptr ? e->word : from;
  std::string written(origin, to);
  std::string text;
  expansion inner;
  inner.text = &text;
  inner.word = e->word != nullptr ? written.c_str() : nullptr;
  inner.next_end = e->next_end;
  inner.last_end = e->last_end;
  bool saw_at = false;
  for (const char *p = written.c_str() + (from - origin);;) {
    if (!expand_quoted_run(&inner, &p, &saw_at))
      return false;
    if (*p == '\0')
      break;
    append_quoted(&inner, p++, 1);
  }
  e->next_end = inner.next_end;
  int64_t value;
  if (!arith_evaluate(text, &value))
    return fail_expansion();
  append_number(e, value, quoted);
  return true;
}

// Under nounset (set -u), whether `name`, a variable or a positional parameter by its number, is
// unset, after reporting it: its expansion then fails, as sh's does.
bool unset_refused(std::string_view name) {
  if (!option_on(OPTION_NOUNSET))
    return false;
  bool unset;
  if (is_name(name.data(), name.size()))
    unset = var_find(name) == nullptr && name != "LINENO";
  else if (!name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos)
    unset = name != "0" &&
            (name.size() > 9 || std::stoul(std::string(name)) > parameters.positional.size());
  else
    return false;
  if (!unset)
    return false;
  report_error("%.*s: parameter not set", static_cast<int>(name.size()), name.data());
  fail_expansion();
  return true;
}

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool expand_text(expansion *e, const char *p);

bool needs_expansion(const char *text);

// The pattern `text` stands for once expanded (quoted characters escaped); `noted`: the parser
// noted its substitutions, as it does a word's. False after reporting a failure.
bool pattern_of_text(const char *text, bool noted, std::string *pattern) {
  if (!needs_expansion(text)) {
    pattern->assign(text);
    return true;
  }
  std::string value;
  expansion e;
  e.pattern = true;
  e.text = &value;
  if (noted)
    start_word(&e, text);
  if (!expand_text(&e, text))
    return false;
  *pattern = pattern_of(&e);
  return true;
}

// The closing brace of the ${...} whose $ is at `dollar`, found as the parser finds it.
const char *braced_end(const char *dollar, bool quoted) {
  parse_failure failure;
  scanner s = {dollar, dollar + strlen(dollar), &failure, 0, 0};
  return scan_braced_parameter(&s, quoted) ? s.at - 1 : nullptr;
}

// The value of parameter `name` (a variable's name, a positional number or a special parameter)
// as one string, $@ and $* joined; false when it is unset.
bool parameter_value(std::string_view name, std::string *value) {
  value->clear();
  if (is_name(name.data(), name.size()) && name != "LINENO") {
    const std::string *found = var_find(name);
    if (found != nullptr)
      value->assign(*found);
    return found != nullptr;
  }
  expansion joined;
  joined.text = value;
  bool saw_at = false;
  if (name == "LINENO")
    append_variable(&joined, name, true);
  else
    append_parameter(&joined, name, true, &saw_at);
  if (name == "@" || name == "*")
    return !parameters.positional.empty();
  if (name == "!")
    return shell.last_background != 0;
  if (name[0] >= '1' && name[0] <= '9')
    return strtoul(std::string(name).c_str(), nullptr, 10) <= parameters.positional.size();
  return true;
}

// Expands `word`, the word of ${NAME OP word}, into e as the expansion itself is expanded: in
// double quotes as double-quoted text, in which a ' stands for itself; otherwise as a word is,
// except that its unquoted literal text is split as well.
bool expand_parameter_word(expansion *e, const std::string &word, bool quoted) {
  const char *written = e->word;
  e->word = nullptr;
  bool split_literals = e->split_literals;
  e->split_literals = e->split && !quoted;
  bool expanded = true, saw_at = false;
  if (!quoted)
    expanded = expand_text(e, word.c_str());
  for (const char *p = word.c_str(); quoted; p++) {
    expanded = expand_quoted_run(e, &p, &saw_at);
    if (!expanded || *p == '\0')
      break;
  }
  e->open |= quoted;
  e->split_literals = split_literals;
  e->word = written;
  return expanded;
}

// The word of ${NAME OP word} expanded into one string.
bool expand_parameter_word_unsplit(const std::string &word, bool quoted, std::string *value) {
  value->clear();
  expansion e;
  e.text = value;
  return expand_parameter_word(&e, word, quoted);
}

// `value` without its shortest or `longest` prefix (`from_start`) or suffix that `pattern`
// matches; `value` itself when none does.
std::string without_match(const std::string &value, const std::string &pattern, bool from_start,
                          bool longest) {
  size_t n = value.size();
  for (size_t k = 0; k <= n; k++) {
    size_t at = from_start == longest ? n - k : k;
    if (from_start && fnmatch(pattern.c_str(), value.substr(0, at).c_str(), 0) == 0)
      return value.substr(at);
    if (!from_start && fnmatch(pattern.c_str(), value.substr(at).c_str(), 0) == 0)
      return value.substr(0, at);
  }
  return value;
}

// The number of characters of `value` in the locale's encoding; its bytes when it is not valid.
size_t characters(const std::string &value) {
  if (MB_CUR_MAX == 1)
    return value.size();
  size_t count = mbstowcs(nullptr, value.c_str(), 0);
  return count == static_cast<size_t>(-1) ? value.size() : count;
}

// Appends the ${...} whose $ is at *cursor: ${#NAME}, or NAME followed by one of POSIX's
// operators :- - := = :? ? :+ + % %% # ## and a word.
bool expand_braced(expansion *e, const char **cursor, bool quoted, bool *saw_at) {
  const char *close = braced_end(*cursor, quoted);
  if (close == nullptr) {
    const char *brace = strchr(*cursor, '}');
    if (brace == nullptr)
      return report_unterminated("${");
    report_error("%.*s: bad substitution", (int)(brace + 1 - *cursor), *cursor);
    return false;
  }
  const char *name = *cursor + 2;
  *cursor = close + 1;
  skip_substitutions_before(e, close);
  bool length = name[0] == '#' && name[1] != '}' &&
                (is_name_character(name[1]) || strchr("@*#?-$!", name[1]) != nullptr);
  if (length)
    name++;
  const char *end = name;
  if (is_name(name, 1) || (*name >= '0' && *name <= '9')) {
    while (end < close && is_name_character(*end))
      end++;
  } else {
    end++;
  }
  if (length && end != close) { // ${#-word}: $# with an operator
    end = name--;
    length = false;
  }
  std::string_view parameter(name, end - name);
  if ((end == close || length) && unset_refused(parameter)) // set -u: the operators may test it
    return false;
  if (end == close && !length)
    return append_parameter(e, parameter, quoted, saw_at);
  std::string value;
  bool set = parameter_value(parameter, &value);
  if (length) {
    append_number(e, static_cast<long>(characters(value)), quoted);
    return true;
  }
  bool colon = *end == ':';
  char op = end[colon];
  bool longest = (op == '%' || op == '#') && end[1] == op;
  std::string word(end + colon + 1 + longest, close);
  bool empty = !set || (colon && value.empty());
  switch (op) {
  case '-':
    if (empty)
      return expand_parameter_word(e, word, quoted);
    break;
  case '+':
    return empty || expand_parameter_word(e, word, quoted);
  case '=':
    if (!empty)
      break;
    if (!is_name(parameter.data(), parameter.size())) {
      report_error("%.*s: bad variable name", (int)parameter.size(), parameter.data());
      return fail_expansion();
    }
    if (!expand_parameter_word_unsplit(word, quoted, &value))
      return false;
    var_set(std::string(parameter), value);
    append_value(e, value, quoted);
    return true;
  case '?': {
    if (!empty)
      break;
    std::string message;
    if (!expand_parameter_word_unsplit(word, quoted, &message))
      return false;
    if (message.empty())
      message = colon ? "parameter not set or null" : "parameter not set";
    report_error("%.*s: %s", (int)parameter.size(), parameter.data(), message.c_str());
    return fail_expansion();
  }
  case '%':
  case '#': {
    std::string pattern;
    if (!pattern_of_text(word.c_str(), false, &pattern))
      return false;
    append_value(e, without_match(value, pattern, op == '#', longest), quoted);
    return true;
  }
  }
  if (parameter == "@" || parameter == "*")
    return append_parameter(e, parameter, quoted, saw_at);
  append_value(e, value, quoted);
  return true;
}

// The value of the digit `c` in `base` (8 or 16), or -1.
int digit_in(char c, int base) {
  int value = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
  return value < base ? value : -1;
}

// Appends $'...' at *cursor (on the $): its text quoted, with C's backslash escapes replaced
// (\n \t \xHH \ddd \cX ... and \' \" \\). A NUL byte ends the text, as in bash.
bool expand_dollar_single_quoted(expansion *e, const char **cursor) {
  static const char kNamed[] = "a\ab\be\033E\033f\fn\nr\rt\tv\v\\\\''\"\"??";
  std::string text;
  bool ended = false;
  const char *p = *cursor + 2;
  for (; *p != '\''; p++) {
    if (*p == '\0')
      return report_unterminated("single quote");
    char c = *p;
    if (c == '\\') {
      const char *named = p[1] != '\0' ? strchr(kNamed, p[1]) : nullptr;
      c = *++p;
      if (named != nullptr && (named - kNamed) % 2 == 0) {
        c = named[1];
      } else if (c == 'c' && p[1] != '\0' && p[1] != '\'') {
        c = *++p;
        if (c == '\\' && p[1] == '\\')
          p++;
        c = c == '?' ? 0x7f : static_cast<char>(c & 0x1f);
      } else if ((c == 'x' && digit_in(p[1], 16) >= 0) || digit_in(c, 8) >= 0) {
        int base = c == 'x' ? 16 : 8, most = c == 'x' ? 2 : 3, value = 0;
        if (c == 'x')
          p++;
        for (int n = 0; n < most && digit_in(*p, base) >= 0; n++)
          value = value * base + digit_in(*p++, base);
        p--;
        c = static_cast<char>(value);
      } else {
        text.push_back('\\');
      }
    }
    ended |= c == '\0';
    if (!ended)
      text.push_back(c);
  }
  *cursor = p + 1;
  append_quoted(e, text.data(), text.size());
  e->open = true;
  return true;
}

// The expansion that begins with the $ at *cursor; a $ that begins none is itself.
bool expand_dollar(expansion *e, const char **cursor, bool quoted, bool *saw_at) {
  const char *p = *cursor + 1;
  if (*p == '{') {
    const char *close = strchr(p + 1, '}');
    if (close == nullptr)
      return report_unterminated("${");
    std::string_view name(p + 1, close - p - 1);
    if (is_name(name.data(), name.size())) {
      *cursor = close + 1;
      if (unset_refused(name))
        return false;
      append_variable(e, name, quoted);
      return true;
    }
    if (name.size() == 1 && strchr("@*#?-$!", name[0]) != nullptr) {
      *cursor = close + 1;
      return append_parameter(e, name, quoted, saw_at);
    }
    return expand_braced(e, cursor, quoted, saw_at);
  }
  if (*p == '(' && p[1] == '(') {
    const char *close = next_substitution_end(e, *cursor);
    if (close == nullptr)
      return report_unterminated("$((");
    *cursor = close + 2;
    return append_arithmetic(e, p + 2, close, quoted);
  }
  if (*p == '(') {
    const char *close = next_substitution_end(e, *cursor);
    if (close == nullptr)
      return report_unterminated("$(");
    *cursor = close + 1;
    return append_substitution(e, std::string(p + 1, close), quoted);
  }
  if (is_name(p, 1)) {
    const char *end = p + 1;
    while (is_name_character(*end))
      end++;
    *cursor = end;
    if (unset_refused(std::string_view(p, end - p)))
      return false;
    append_variable(e, std::string_view(p, end - p), quoted);
    return true;
  }
  if ((*p >= '0' && *p <= '9') || (*p != '\0' && strchr("@*#?-$!", *p) != nullptr)) {
    *cursor = p + 1;
    if (unset_refused(std::string_view(p, 1)))
      return false;
    return append_parameter(e, std::string_view(p, 1), quoted, saw_at);
  }
  if (*p == '\'' && !quoted)
    return expand_dollar_single_quoted(e, cursor);
  *cursor = p;
  if (quoted)
    append_quoted(e, "$", 1);
  else
    append_unquoted(e, "$", 1);
  return true;
}

// The tilde-prefix at p (an unquoted ~): when it is a login name or empty, up to the next / (or :
// in an assignment), appends that user's home folder and returns the prefix's end; returns p
// when the prefix has quotes or expansions in it or names no user.
const char *expand_tilde(expansion *e, const char *p) {
  const char *end = p + 1;
  for (; *end != '\0' && *end != '/' && !(e->assignment && *end == ':'); end++)
    if (strchr("'\"\\$`", *end) != nullptr)
      return p;
  std::string login(p + 1, end);
  const char *home = nullptr;
  if (login.empty()) {
    if (const std::string *value = var_find("HOME")) {
      append_quoted(e, value->data(), value->size());
      e->open = true;
      return end;
    }
    const passwd *user = getpwuid(getuid());
    home = user == nullptr ? nullptr : user->pw_dir;
  } else {
    const passwd *user = getpwnam(login.c_str());
    home = user == nullptr ? nullptr : user->pw_dir;
  }
  if (home == nullptr)
    return p;
  append_quoted(e, home, strlen(home));
  e->open = true;
  return end;
}

// Text as inside double quotes from *cursor up to the next unescaped " or the end, *cursor left
// there.
bool expand_quoted_run(expansion *e, const char **cursor, bool *saw_at) {
  const char *p = *cursor;
  while (*p != '\0' && (*p != '"' || e->here_document)) {
    if (*p == '\\') {
      if (p[1] == '\n') {
        p += 2;
      } else if (p[1] == '$' || p[1] == '`' || (p[1] == '"' && !e->here_document) || p[1] == '\\') {
        append_quoted(e, p + 1, 1);
        p += 2;
      } else {
        append_quoted(e, p, 1);
        p++;
      }
    } else if (*p == '$') {
      if (!expand_dollar(e, &p, true, saw_at))
        return false;
    } else if (*p == '`') {
      if (!expand_backquote(e, &p, true))
        return false;
    } else {
      const char *plain = p + 1; // *p is plain, or a here-document's "
      while (!is_special_quoted(*plain))
        plain++;
      append_quoted(e, p, plain - p);
      p = plain;
    }
  }
  *cursor = p;
  return true;
}

// The double-quoted text at *cursor (on the opening quote).
bool expand_double_quoted(expansion *e, const char **cursor) {
  const char *p = *cursor + 1;
  bool saw_at = false;
  if (!expand_quoted_run(e, &p, &saw_at))
    return false;
  if (*p != '"')
    return report_unterminated("double quote");
  if (!saw_at)
    e->open = true;
  *cursor = p + 1;
  return true;
}

// Expands the word `p` as written into e's fields (or e's text, without splitting).
bool expand_text(expansion *e, const char *p) {
  if (*p == '~')
    p = expand_tilde(e, p);
  while (*p != '\0') {
    switch (*p) {
    case '\'': {
      const char *close = strchr(p + 1, '\'');
      if (close == nullptr)
        return report_unterminated("single quote");
      append_quoted(e, p + 1, close - p - 1);
      e->open = true;
      p = close + 1;
      break;
    }
    case '"':
      if (!expand_double_quoted(e, &p))
        return false;
      break;
    case '\\':
      if (p[1] == '\n') {
        p += 2;
      } else if (p[1] != '\0') {
        append_quoted(e, p + 1, 1);
        p += 2;
      } else {
        append_unquoted(e, p, 1);
        p++;
      }
      break;
    case '$':
      if (!expand_dollar(e, &p, false, nullptr))
        return false;
      break;
    case '`':
      if (!expand_backquote(e, &p, false))
        return false;
      break;
    case ':':
      if (e->split_literals)
        append_split(e, p, 1);
      else
        append_unquoted(e, p, 1);
      p++;
      if (e->assignment && *p == '~')
        p = expand_tilde(e, p);
      break;
    default: {
      const char *plain = p + 1;
      while (!is_special_unquoted(*plain))
        plain++;
      if (e->split_literals)
        append_split(e, p, plain - p);
      else
        append_unquoted(e, p, plain - p);
      p = plain;
    }
    }
  }
  return true;
}

// Whether expanding `text` could give anything but the text itself, as one field.
bool needs_expansion(const char *text) {
  if (*text == '~')
    return true;
  for (; *text != '\0'; text++)
    if (is_special_unquoted(*text) && *text != ':')
      return true;
    else if (is_pattern_character(*text))
      return true;
  return false;
}

// Expands `text`, the end of the word `written`, as one string, without field splitting or
// pathname expansion.
bool expand_unsplit(const char *written, const char *text, bool assignment, std::string *value) {
  value->clear();
  if (!needs_expansion(text) && !(assignment && strstr(text, ":~") != nullptr)) {
    value->append(text);
    return true;
  }
  expansion e;
  e.assignment = assignment;
  e.text = value;
  start_word(&e, written);
  return expand_text(&e, text);
}

// The length of NAME in a word written NAME=..., or 0 when the word is not of that form.
size_t assigned_name_length(const char *written) {
  const char *equals = strchr(written, '=');
  return equals != nullptr && is_name(written, equals - written) ? equals - written : 0;
}

// An operand NAME=value of export, expanded as an assignment is.
bool expand_declaration(const word *w, size_t name_length, std::vector<std::string> *fields) {
  std::string value;
  if (!expand_unsplit(w->text, w->text + name_length + 1, true, &value))
    return false;
  fields->push_back(std::string(w->text, name_length + 1) + value);
  return true;
}

// Whether the command name `written` is a declaration utility.
bool is_declaration(const char *written) {
  return expand_hooks.declaration != nullptr && expand_hooks.declaration(written, strlen(written));
}

// Appends the fields of `words`; when `command`, the first is a command name, which may make the
// rest declaration operands.
bool expand_word_list(list *words, std::vector<std::string> *fields, bool command) {
  std::string text;
  expansion e;
  e.split = true;
  e.fields = fields;
  e.text = &text;
  // Whether the command name as written is a declaration utility: 1 or 0, -1 until an operand
  // written NAME=value asks.
  int declaration = command ? -1 : 0;
  for (list_elem *elem = list_begin(words); elem != list_end(words); elem = list_next(elem)) {
    const word *w = list_entry(elem, word, elem);
    const char *written = w->text;
    size_t name_length = elem != list_begin(words) ? assigned_name_length(written) : 0;
    if (name_length > 0 && declaration < 0)
      declaration = is_declaration(list_entry(list_begin(words), word, elem)->text);
    if (name_length > 0 && declaration > 0) {
      if (!expand_declaration(w, name_length, fields))
        return false;
      continue;
    }
    if (!needs_expansion(written)) {
      fields->emplace_back(written);
      continue;
    }
    start_word(&e, written);
    if (!expand_text(&e, written))
      return false;
    if (e.open)
      end_field(&e);
    e.after_white = false;
  }
  return true;
}

} // namespace

bool expand_words(list *words, std::vector<std::string> *fields) {
  return expand_word_list(words, fields, true);
}

bool expand_fields(list *words, std::vector<std::string> *fields) {
  return expand_word_list(words, fields, false);
}

bool expand_here_document(const char *body, std::string *text) {
  text->clear();
  if (strpbrk(body, "\\$`") == nullptr) {
    text->append(body);
    return true;
  }
  expansion e;
  e.here_document = true;
  e.text = text;
  bool saw_at = false;
  return expand_quoted_run(&e, &body, &saw_at);
}

bool expand_pattern(const char *text, std::string *pattern) {
  return pattern_of_text(text, true, pattern);
}

bool expand_assignment(const word *assignment, size_t name_length, std::string *value) {
  const char *text = assignment->text;
  return expand_unsplit(text, text + name_length + 1, true, value);
}

bool expand_parameters(const char *text, std::string *value) {
  value->clear();
  expansion e;
  e.text = value;
  bool saw_at = false;
  for (const char *p = text; *p != '\0';) {
    if (*p == '$' && p[1] != '(') {
      if (!expand_dollar(&e, &p, true, &saw_at))
        return false;
    } else {
      const char *plain = strchr(p + 1, '$');
      plain = plain != nullptr ? plain : p + strlen(p);
      append_quoted(&e, p, plain - p);
      p = plain;
    }
  }
  return true;
}

bool expand_value(const char *text, std::string *value) {
  return expand_unsplit(nullptr, text, true, value);
}

bool expand_redirection_target(const char *text, std::string *target) {
  return expand_unsplit(text, text, false, target);
}
