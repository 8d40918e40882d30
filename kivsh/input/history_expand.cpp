#include "input/history_expand.h"

#include <vector>

namespace {

// One line being expanded: what it reads and what it has made so far.
struct expansion {
  std::string_view line;
  const history_events &events;
  history_memory &memory;
  std::string out = {};
  bool expanded = false;
  bool print_only = false;
  std::string error = {};
};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_one_of(char c, std::string_view set) {
  return c != '\0' && set.find(c) != std::string_view::npos;
}

// The longest line expansion makes: references that copy the line so far (`!#`) or substitutions
// that repeat (`:&`) would otherwise double it, and double it again, until memory runs out.
constexpr size_t kLongestExpansion = 1 << 20;

// The characters that end a word of a command line outside quotes.
constexpr std::string_view kOperators = ";&|()<>";

// The character of `text` at `i`, or '\0' past its end.
char at(std::string_view text, size_t i) {
  return i < text.size() ? text[i] : '\0';
}

// The number written in digits at *i of `text`, past which *i moves; a number too large for any
// entry reads as -1.
long read_number(std::string_view text, size_t *i) {
  long number = 0;
  for (; is_digit(at(text, *i)); ++*i)
    number = number < 0 || number > 100000000000L ? -1 : number * 10 + (text[*i] - '0');
  return number;
}

// Where the stretch of `text` that opens at `i` (a quote, a backquote or `$(`) closes, just past
// it; the end of `text` when it does not.
size_t quoted_end(std::string_view text, size_t i) {
  char open = text[i];
  if (open == '\'') {
    size_t close = text.find('\'', i + 1);
    return close == std::string_view::npos ? text.size() : close + 1;
  }
  int depth = 0;
  for (size_t j = open == '$' ? i + 1 : i; j < text.size(); j++) {
    char c = text[j];
    if (c == '\\') {
      j++;
    } else if (open == '$' && c == '(') {
      depth++;
    } else if (open == '$' && c == ')') {
      if (--depth == 0)
        return j + 1;
    } else if (open != '$' && j > i && c == open) {
      return j + 1;
    } else if (open == '$' && (c == '\'' || c == '"' || c == '`')) {
      j = quoted_end(text, j) - 1;
    }
  }
  return text.size();
}

// The end of the word of `text` that begins at `i` (not a blank), as history splits an entry into
// words: a quoted stretch stays within its word, and an operator, with the descriptor before a
// redirection and the one after `>&`, is a word of its own.
size_t word_end(std::string_view text, size_t i) {
  size_t digits = i;
  while (is_digit(at(text, digits)))
    digits++;
  char c = at(text, digits);
  if (c == '<' || c == '>') {
    size_t end = digits + 1;
    char next = at(text, end);
    if (next == c || next == '|' || (c == '<' && next == '>')) {
      end++;
      if (c == '<' && next == '<' && at(text, end) == '-')
        end++;
    } else if (next == '&') {
      for (end++; is_digit(at(text, end)) || at(text, end) == '-'; end++) {
      }
    }
    return end;
  }
  c = text[i];
  if (is_one_of(c, kOperators))
    return i + (c != '(' && c != ')' && at(text, i + 1) == c ? 2 : 1);
  while (i < text.size() && !is_blank(text[i]) && !is_one_of(text[i], kOperators)) {
    c = text[i];
    if (c == '\\')
      i = std::min(i + 2, text.size());
    else if (c == '\'' || c == '"' || c == '`' || (c == '$' && at(text, i + 1) == '('))
      i = quoted_end(text, i);
    else
      i++;
  }
  return i;
}

// The words of an entry, in order.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  for (size_t i = 0; i < text.size();) {
    if (is_blank(text[i])) {
      i++;
      continue;
    }
    size_t end = word_end(text, i);
    words.push_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

// Whether the `!` at `i` of `line` is an ordinary character: before a blank, `=`, `(` or the end,
// before the closing quote of a double-quoted stretch, and in `$!`, `${!name}` and `[!set]`. The
// characters before it count from `typed` on, where the text after the last reference begins.
bool leaves_bang_alone(std::string_view line, size_t i, size_t typed, bool in_double_quotes) {
  char next = at(line, i + 1);
  char before = i > typed ? line[i - 1] : '\0';
  auto closed_by = [&](char close) { return line.find(close, i + 1) != std::string_view::npos; };
  return next == '\0' || is_blank(next) || next == '=' || next == '(' ||
         (in_double_quotes && next == '"') || before == '$' ||
         (before == '{' && i > typed + 1 && line[i - 2] == '$' && closed_by('}')) ||
         (before == '[' && closed_by(']'));
}

// Whether a `#` at `i` of `line` begins a comment: it begins a word.
bool begins_comment(std::string_view line, size_t i) {
  return i == 0 || is_blank(line[i - 1]) || is_one_of(line[i - 1], kOperators);
}

// The newest entry numbered `number` or below for which `matches` holds; 0 when none does.
template <typename Matches>
long newest_matching(const history_events &events, long number, Matches matches) {
  for (long n = number; n >= events.first; n--)
    if (matches(events.text(n)))
      return n;
  return 0;
}

// The word of `entry` that holds the last occurrence of `sought` (a search back through the list
// finds that one first); empty when none does.
std::string word_holding(std::string_view entry, std::string_view sought) {
  size_t found = entry.rfind(sought);
  for (std::string_view word : words_of(entry)) {
    size_t begin = word.data() - entry.data();
    if (found != std::string_view::npos && found >= begin && found < begin + word.size())
      return std::string(word);
  }
  return "";
}

// Reads the event of the reference whose `!` is at *i, and moves *i past it: `!!`, `!N`, `!-N`,
// `!#` (the line so far), `!?string?`, `!string`, or the previous entry before a word designator.
// Its text goes to *text; false, with the error, when there is no such entry.
bool read_event(expansion &x, size_t *i, bool in_double_quotes, std::string *text) {
  std::string_view line = x.line;
  const history_events &events = x.events;
  size_t start = *i, j = *i + 1;
  char c = line[j];
  long number = 0;
  if (c == '!') {
    number = events.last;
    j++;
  } else if (is_digit(c)) {
    number = read_number(line, &j);
  } else if (c == '-' && is_digit(at(line, j + 1))) {
    j++;
    long back = read_number(line, &j);
    number = back > 0 ? events.last + 1 - back : 0;
  } else if (c == '#') {
    *text = x.out;
    *i = j + 1;
    return true;
  } else if (c == '?') {
    size_t end = line.find_first_of("?\n", ++j);
    std::string_view sought = line.substr(j, end - j);
    j = end == std::string_view::npos ? line.size() : end + (line[end] == '?');
    if (!sought.empty())
      x.memory.searched = sought;
    std::string_view searched = x.memory.searched;
    if (!searched.empty())
      number = newest_matching(events, events.last, [&](std::string_view entry) {
        return entry.find(searched) != std::string_view::npos;
      });
    if (number != 0)
      x.memory.found_word = word_holding(events.text(number), searched);
  } else if (is_one_of(c, "^$*%:")) {
    number = events.last;
  } else {
    size_t end = j;
    while (end < line.size() && !is_blank(line[end]) && !is_one_of(line[end], ":^$*%-") &&
           !is_one_of(line[end], kOperators) && !(in_double_quotes && line[end] == '"'))
      end++;
    std::string_view prefix = line.substr(j, end - j);
    j = end;
    if (!prefix.empty())
      number = newest_matching(events, events.last, [&](std::string_view entry) {
        return entry.substr(0, prefix.size()) == prefix;
      });
  }
  if (number < events.first || number > events.last) {
    x.error = std::string(line.substr(start, j - start)) + ": event not found";
    return false;
  }
  *text = events.text(number);
  *i = j;
  return true;
}

// Reads the word designator at *i, if one is there (after a `:`, or one of ^ $ * % - right after
// the event), and keeps in *text only the words it selects, joined by spaces. False, with the
// error, when they are not there.
bool read_words(expansion &x, size_t *i, std::string *text) {
  std::string_view line = x.line;
  size_t start = *i, j = *i;
  if (at(line, j) == ':' && (is_digit(at(line, j + 1)) || is_one_of(at(line, j + 1), "^$*%-")))
    j++;
  else if (!is_one_of(at(line, j), "^$*%-"))
    return true;
  std::vector<std::string_view> words = words_of(*text);
  long last = static_cast<long>(words.size()) - 1, first_word, last_word;
  char c = line[j];
  if (c == '$') {
    j++;
    first_word = last_word = last;
  } else if (c == '%') {
    *i = j + 1;
    *text = x.memory.found_word;
    return true;
  } else if (c == '*') {
    if (words.size() == 1) { // no word after the command's name: nothing, and no error
      *i = j + 1;
      text->clear();
      return true;
    }
    j++;
    first_word = 1;
    last_word = last;
  } else {
    if (c == '^')
      j++;
    first_word = c == '^' ? 1 : is_digit(c) ? read_number(line, &j) : 0;
    last_word = first_word;
    if (at(line, j) == '-') {
      bool to_last = at(line, ++j) == '$';
      if (is_digit(at(line, j)))
        last_word = read_number(line, &j);
      else
        last_word = to_last ? last : last - 1;
      j += to_last;
    } else if (at(line, j) == '*') {
      j++;
      last_word = last;
    }
  }
  *i = j;
  if (first_word < 0 || first_word > last_word || last_word > last) {
    x.error = std::string(line.substr(start, j - start)) + ": bad word specifier";
    return false;
  }
  std::string selected;
  for (long w = first_word; w <= last_word; w++)
    selected.append(w > first_word ? " " : "").append(words[w]);
  *text = selected;
  return true;
}

// `text` in single quotes, as the shell reads it back whole.
std::string single_quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Reads the old and new texts of a substitution whose first delimiter is at *i, up to its third
// delimiter (passed) or the end of the line. A backslash before the delimiter makes it part of
// the text; any other stays, for substitute() to read `\&` in the new text.
void read_substitution(std::string_view line, size_t *i, std::string *old_text,
                       std::string *new_text) {
  char delimiter = line[*i];
  size_t j = *i + 1;
  for (std::string *part : {old_text, new_text}) {
    part->clear();
    for (; j < line.size() && line[j] != delimiter; j++) {
      if (line[j] == '\\' && at(line, j + 1) == delimiter)
        j++;
      *part += line[j];
    }
    if (j < line.size())
      j++;
  }
  *i = j;
}

// Replaces in *text the first occurrence of the old text (every one when `global`) by the new,
// whose `&` is the old text; an empty old text is the last one substituted, or the last searched
// for. Remembers the substitution; false when the old text does not occur.
bool substitute(expansion &x, std::string *text, std::string old_text,
                const std::string &new_written, bool global) {
  if (old_text.empty())
    old_text = x.memory.old_text.empty() ? x.memory.searched : x.memory.old_text;
  if (old_text.empty())
    return false;
  std::string new_text;
  for (size_t k = 0; k < new_written.size(); k++) {
    if (new_written[k] == '\\' && at(new_written, k + 1) == '&')
      new_text += new_written[++k];
    else if (new_written[k] == '&')
      new_text += old_text;
    else
      new_text += new_written[k];
  }
  x.memory.old_text = old_text;
  x.memory.new_text = new_text;
  size_t found = text->find(old_text);
  if (found == std::string::npos)
    return false;
  // Made afresh in one pass: replacing in place would move the rest of the text each time.
  std::string result;
  size_t from = 0;
  do {
    result.append(*text, from, found - from).append(new_text);
    from = found + old_text.size();
    found = text->find(old_text, from);
  } while (global && found != std::string::npos);
  *text = result.append(*text, from);
  return true;
}

// The pathname modifiers: head, tail, root and extension.
std::string path_part(const std::string &text, char modifier) {
  size_t slash = text.rfind('/');
  size_t dot = text.rfind('.');
  bool has_suffix = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  switch (modifier) {
  case 'h':
    return slash == std::string::npos ? text : text.substr(0, slash);
  case 't':
    return slash == std::string::npos ? text : text.substr(slash + 1);
  case 'r':
    return has_suffix ? text.substr(0, dot) : text;
  default:
    return has_suffix ? text.substr(dot) : text;
  }
}

// Applies the modifiers at *i (each after a `:`) to *text, and its quoting last, as bash does.
// False, with the error, for one that is not known or a substitution that fails.
bool read_modifiers(expansion &x, size_t *i, std::string *text) {
  std::string_view line = x.line;
  char quoting = 0; // `q` or `x`, the last given: applied once the other modifiers are
  while (at(line, *i) == ':') {
    size_t start = *i, j = *i + 1;
    bool global = at(line, j) == 'g' || at(line, j) == 'a';
    j += global;
    char c = at(line, j++);
    if (c == 'h' || c == 't' || c == 'r' || c == 'e') {
      *text = path_part(*text, c);
    } else if (c == 'q' || c == 'x') {
      quoting = c;
    } else if (c == 'p') {
      x.print_only = true;
    } else if (c == 's' || c == '&') {
      std::string old_text = x.memory.old_text, new_text = x.memory.new_text;
      if (c == 's' && j < line.size()) {
        read_substitution(line, &j, &old_text, &new_text);
      } else if (c == 's') {
        x.error = std::string(line.substr(start, j - start)) + ": substitution failed";
        return false;
      } else {
        // `&` repeats the substitution as it was made: its new text is already final.
        std::string escaped;
        for (char n : new_text)
          escaped += n == '&' ? std::string("\\&") : std::string(1, n);
        new_text = escaped;
      }
      if ((c == '&' && old_text.empty()) || !substitute(x, text, old_text, new_text, global)) {
        x.error = std::string(line.substr(start, j - start)) + ": substitution failed";
        return false;
      }
    } else {
      x.error = (c == '\0' ? std::string() : std::string(1, c)) + ": unrecognized history modifier";
      return false;
    }
    if (text->size() > kLongestExpansion) {
      x.error = std::string(line.substr(start, j - start)) + ": expanded line too long";
      return false;
    }
    *i = j;
  }
  if (quoting == 'q') {
    *text = single_quoted(*text);
  } else if (quoting == 'x') {
    std::string quoted;
    for (std::string_view word : words_of(*text))
      quoted.append(quoted.empty() ? "" : " ").append(single_quoted(word));
    *text = quoted.empty() ? single_quoted("") : quoted;
  }
  return true;
}

// Expands the reference whose `!` is at *i onto the line made so far, and moves *i past it.
bool expand_reference(expansion &x, size_t *i, bool in_double_quotes) {
  size_t start = *i;
  std::string text;
  if (!read_event(x, i, in_double_quotes, &text) || !read_words(x, i, &text) ||
      !read_modifiers(x, i, &text))
    return false;
  if (x.out.size() + text.size() > kLongestExpansion) {
    x.error = std::string(x.line.substr(start, *i - start)) + ": expanded line too long";
    return false;
  }
  x.out += text;
  x.expanded = true;
  return true;
}

// `^old^new^` at the start of the line: the previous entry with old replaced by new, then any
// modifiers; *i moves past them.
bool quick_substitution(expansion &x, size_t *i) {
  if (x.events.last < x.events.first) {
    x.error = "!!: event not found";
    return false;
  }
  std::string text(x.events.text(x.events.last)), old_text, new_text;
  read_substitution(x.line, i, &old_text, &new_text);
  if (!substitute(x, &text, old_text, new_text, false)) {
    x.error = ":s" + std::string(x.line.substr(0, *i)) + ": substitution failed";
    return false;
  }
  if (!read_modifiers(x, i, &text))
    return false;
  x.out = text;
  x.expanded = true;
  return true;
}

} // namespace

history_expansion expand_history(std::string_view line, const history_events &events,
                                 history_memory *memory, open_quote quote) {
  expansion x{line, events, *memory};
  size_t i = 0;
  bool in_single_quotes = quote == open_quote::single;
  bool in_double_quotes = quote == open_quote::double_quoted;
  if (quote == open_quote::none && !line.empty() && line[0] == '^' && !quick_substitution(x, &i))
    return {expansion_result::failed, x.error};
  size_t typed = i;
  while (i < line.size()) {
    char c = line[i];
    if (in_single_quotes) {
      in_single_quotes = c != '\'';
    } else if (c == '\\' && i + 1 < line.size()) {
      x.out += c;
      c = line[++i];
    } else if (c == '\'' && !in_double_quotes) {
      in_single_quotes = true;
    } else if (c == '"') {
      in_double_quotes = !in_double_quotes;
    } else if (c == '#' && !in_double_quotes && begins_comment(line, i)) {
      x.out.append(line.substr(i));
      break;
    } else if (c == '!' && !leaves_bang_alone(line, i, typed, in_double_quotes)) {
      if (!expand_reference(x, &i, in_double_quotes))
        return {expansion_result::failed, x.error};
      typed = i;
      continue;
    }
    x.out += c;
    i++;
  }
  if (!x.expanded)
    return {expansion_result::unchanged, std::string(line)};
  return {x.print_only ? expansion_result::print_only : expansion_result::expanded, x.out};
}
