/*
 * Finds where a word ends without expanding it: scan_word steps over plain bytes and hands each
 * quote, backquote or $ to the scanner for that construct, which leaves s->at just past the
 * closer. These scanners call one another, since quotes and substitutions nest, and the text of a
 * command substitution goes to the parser, which lexes it in turn. A scanner that returns false
 * has filled s->failure, and its callers stop at once. Where s->marks is set, the ends of
 * substitutions are noted on the way.
 */
#include "syntax/lexer.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

constexpr char_classes make_char_classes() {
  // Zeroed entries are PLAIN, so bytes named in neither string, those of UTF-8 sequences among
  // them, belong to words.
  char_classes t{};
  for (const char *c = " \t\n|&;<>()"; *c != '\0'; c++)
    t.of[static_cast<unsigned char>(*c)] = WORD_END;
  for (const char *c = "\\'\"`$"; *c != '\0'; c++)
    t.of[static_cast<unsigned char>(*c)] = SPECIAL;
  // peek gives NUL at the end of the text, so this entry is what stops scan_word's loop over PLAIN
  // bytes there.
  t.of[0] = WORD_END;
  return t;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Room for the note of where a substitution of the word being scanned ends, taken as the
// substitution begins: notes go in the order substitutions begin. Null when no notes are kept.
unsigned *new_note(scanner *s) {
  if (s->marks == nullptr)
    return nullptr;
  s->ends++;
  return reinterpret_cast<unsigned *>(builder_room(s->marks, sizeof(unsigned), alignof(unsigned)));
}

// Writes `close`, where the substitution ends, into `note` from new_note.
void fill_note(const scanner *s, unsigned *note, const char *close) {
  // An offset rather than a pointer, as the word is copied into the tree. The room was taken
  // earlier: $((1+$(a))) yields 9 for the outer substitution, then 8 for the inner one, though the
  // inner one ends first.
  if (note != nullptr)
    *note = static_cast<unsigned>(close - s->word);
}

// The error for a text that ends inside a quoted stretch, which the next line continues.
bool open_quote(scanner *s, line_continues quote) {
  syntax_error(s, PARSE_UNTERMINATED, "unterminated quote");
  // Set after syntax_error, which resets it to CONTINUES_COMMAND.
  s->failure->continues = quote;
  return false;
}

// Moves past '...' at s->at.
bool scan_single_quoted(scanner *s) {
  const void *close = memchr(s->at + 1, '\'', s->end - (s->at + 1));
  if (close == nullptr)
    return open_quote(s, CONTINUES_SINGLE_QUOTE);
  s->at = static_cast<const char *>(close) + 1;
  return true;
}

// Moves past `...` at s->at, checking the commands in it once \$, \` and \\ are unescaped.
bool scan_backquoted(scanner *s) {
  const char *start = s->at + 1;
  const char *c = start;
  bool escaped = false;
  for (; c < s->end && *c != '`'; c++)
    if (*c == '\\') {
      escaped = true;
      if (++c == s->end)
        break;
    }
  if (c >= s->end)
    return syntax_error(s, PARSE_UNTERMINATED, "unterminated command substitution");
  fill_note(s, new_note(s), c);
  s->at = c + 1;
  if (!escaped)
    return check_commands(start, c - start, s);
  // An error found in this copy leaves failure->at pointing into memory gone on return, so it may
  // be compared with the text's bounds, as parse_text does, but not read through.
  std::string inner;
  for (const char *i = start; i < c; i++) {
    if (*i == '\\' && (i[1] == '$' || i[1] == '`' || i[1] == '\\'))
      i++;
    inner += *i;
  }
  return check_commands(inner.data(), inner.size(), s);
}

bool scan_dollar(scanner *s, bool quoted);
bool scan_double_quoted(scanner *s);

// Moves past the word of ${NAME OP word} to its closing brace, at s->at. In double quotes a '
// quotes nothing (`quoted_word`); nested quotes and expansions are passed over whole.
bool scan_parameter_word(scanner *s, bool quoted_word) {
  for (;;) {
    switch (peek(s)) {
    case '\0':
      return syntax_error(s, PARSE_UNTERMINATED, "unterminated parameter expansion");
    case '}':
      s->at++;
      return true;
    case '\\':
      if (s->at + 1 >= s->end)
        return syntax_error(s, PARSE_UNTERMINATED, "unterminated parameter expansion");
      s->at += 2;
      break;
    case '\'':
      if (quoted_word)
        s->at++;
      else if (!scan_single_quoted(s))
        return false;
      break;
    case '"':
      if (!scan_double_quoted(s))
        return false;
      break;
    case '`':
      if (!scan_backquoted(s))
        return false;
      break;
    case '$':
      if (!scan_dollar(s, quoted_word))
        return false;
      break;
    default:
      s->at++;
    }
  }
}

} // namespace

bool scan_braced_parameter(scanner *s, bool quoted) {
  // s->at stays on the $ until the operator is accepted, so the errors below are placed at the
  // start of the expansion.
  const char *c = s->at + 2;
  const char *end = s->end;
  // ${!} is the parameter $!, while ${!x} is refused.
  if (c < end && *c == '!' && c + 1 < end && c[1] != '}')
    return syntax_error(s, PARSE_UNSUPPORTED, "parameter operator `!' is not supported");
  const char *name = c;
  // ${#} and ${#OP...} name $#; ${#NAME} is NAME's length.
  bool length = c + 1 < end && *c == '#' && c[1] != '}' &&
                (is_name_char(c[1], false) || strchr("@*#?-$!", c[1]) != nullptr);
  if (length)
    name = ++c;
  if (c < end && is_name_char(*c, true)) {
    while (c < end && is_name_char(*c, false))
      c++;
  } else if (c < end && is_digit(*c)) {
    while (c < end && is_digit(*c))
      c++;
  } else if (c < end && *c != '}' && strchr("@*#?-$!", *c) != nullptr) {
    c++;
  }
  if (c == end)
    return syntax_error(s, PARSE_UNTERMINATED, "unterminated parameter expansion");
  if (c == name)
    return syntax_error(s, PARSE_BAD_SUBSTITUTION, "bad substitution");
  if (*c == '}') {
    s->at = c + 1;
    return true;
  }
  if (length) {
    // ${#-word} and the like: $# with an operator.
    if (c != name + 1 || strchr("-=?+", *name) == nullptr)
      return syntax_error(s, PARSE_BAD_SUBSTITUTION, "bad substitution");
    // ${#-word} came in as the length of $-, but c then stands on the w, not on a }. Going back to
    // name makes - the operator and word its word.
    c = name;
  }
  bool pattern = *c == '%' || *c == '#';
  // Tried before the refusals below, where a colon without one of these operators, as in ${x:1},
  // is unsupported.
  if (*c == ':' && c + 1 < end && strchr("-=?+", c[1]) != nullptr)
    c += 2;
  else if (strchr("-=?+", *c) != nullptr)
    c++;
  else if (pattern)
    c += c + 1 < end && c[1] == *c ? 2 : 1;
  else if (strchr(":/^,@[", *c) != nullptr)
    return syntax_error(s, PARSE_UNSUPPORTED, "parameter operator `%c' is not supported", *c);
  else
    return syntax_error(s, PARSE_BAD_SUBSTITUTION, "bad substitution");
  s->at = c;
  // After % or # a single quote quotes even inside double quotes: in "${x%'}'}" the first } is
  // passed over and the last one closes.
  return scan_parameter_word(s, quoted && !pattern);
}

namespace {

// Moves past $'...' at s->at, where a backslash escapes the character after it.
bool scan_dollar_single_quoted(scanner *s) {
  for (s->at += 2;; s->at++) {
    if (s->at >= s->end)
      return open_quote(s, CONTINUES_SINGLE_QUOTE);
    if (*s->at == '\\')
      s->at++;
    else if (*s->at == '\'') {
      s->at++;
      return true;
    }
  }
}

// Moves past $..., at s->at, as far as the lexer must: $(...), ${...}, $'...' (not in double
// quotes: `quoted'), $$, or the $ alone.
bool scan_dollar(scanner *s, bool quoted) {
  char next = peek(s, 1);
  if (next == '(') {
    unsigned *note = new_note(s);
    // $(( is read as arithmetic and nothing else: $((a); b) fails with the missing '))' error
    // rather than being tried again as a subshell.
    if (peek(s, 2) == '(') {
      s->at += 3;
      if (!scan_arithmetic(s))
        return false;
      fill_note(s, note, s->at - 2);
      return true;
    }
    s->at += 2;
    if (!scan_command_substitution(s))
      return false;
    fill_note(s, note, s->at - 1);
    return true;
  }
  if (next == '{')
    return scan_braced_parameter(s, quoted);
  if (next == '\'' && !quoted)
    return scan_dollar_single_quoted(s);
  // $$ is the shell's pid, whatever follows it: $$(a) is no command substitution.
  s->at += next == '$' ? 2 : 1;
  return true;
}

// Moves past "..." at s->at.
bool scan_double_quoted(scanner *s) {
  s->at++;
  for (;;) {
    if (s->at >= s->end)
      return open_quote(s, CONTINUES_DOUBLE_QUOTE);
    switch (*s->at) {
    case '"':
      s->at++;
      return true;
    case '\\':
      if (s->at + 1 >= s->end)
        return open_quote(s, CONTINUES_DOUBLE_QUOTE);
      // Passes the escaped byte unseen, so \" does not close the string and \$ begins no
      // expansion.
      s->at += 2;
      break;
    case '`':
      if (!scan_backquoted(s))
        return false;
      break;
    case '$':
      if (!scan_dollar(s, true))
        return false;
      break;
    default:
      s->at++;
    }
  }
}

} // namespace

const char_classes kCharClasses = make_char_classes();

bool scan_arithmetic(scanner *s) {
  // Counts the inner parentheses still open. In (1+2)*3)) the first ) takes it from 1 back to 0,
  // and the next finds 0 and must be the first of the closing )).
  int open = 0;
  for (;;) {
    switch (peek(s)) {
    case '\0':
      return syntax_error(s, PARSE_UNTERMINATED, "unterminated arithmetic expansion");
    case '\\':
      s->at += s->at + 1 < s->end ? 2 : 1;
      break;
    case '`':
      if (!scan_backquoted(s))
        return false;
      break;
    case '$':
      if (!scan_dollar(s, true))
        return false;
      break;
    case '(':
      open++;
      s->at++;
      break;
    case ')':
      if (open-- > 0) {
        s->at++;
        break;
      }
      if (peek(s, 1) != ')')
        return syntax_error(s, PARSE_UNEXPECTED, "missing '))'");
      s->at += 2;
      return true;
    default:
      s->at++;
    }
  }
}

const char *substitution_close(const char *at, const char *end) {
  parse_failure failure;
  scanner s = {at, end, &failure, 0, 0};
  if (*at == '`')
    return scan_backquoted(&s) ? s.at - 1 : nullptr;
  bool arithmetic = peek(&s, 2) == '(';
  // The scanners stop past the closer: $(a) ends the scan at offset 4 and gives 3, while $((1))
  // ends it at 6 and gives 4, the first of its closing pair.
  return scan_dollar(&s, false) ? s.at - (arithmetic ? 2 : 1) : nullptr;
}

bool syntax_error(scanner *s, parse_error code, const char *format, ...) {
  s->failure->code = code;
  s->failure->at = s->at;
  s->failure->continues = CONTINUES_COMMAND;
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(s->failure->message, sizeof s->failure->message, format, arguments);
  va_end(arguments);
  return false;
}

const char *token_name(const scanner *s) {
  char c = peek(s);
  char next = peek(s, 1);
  switch (c) {
  case '\0':
  case '\n':
    return "newline";
  case ';':
    return next == ';' ? ";;" : ";";
  case '&':
    return next == '&' ? "&&" : "&";
  case '|':
    return next == '|' ? "||" : "|";
  case '(':
    return "(";
  case ')':
    return ")";
  case '<':
    return next == '&' ? "<&" : "<";
  case '>':
    return next == '>' ? ">>" : next == '&' ? ">&" : next == '|' ? ">|" : ">";
  }
  // Reached for a # that begins a comment too, so > #x is reported as an unexpected newline.
  return "newline";
}

bool scan_word(scanner *s) {
  s->word = s->at;
  // Counts this word's substitutions alone, so the parser must store it with the word before
  // scanning the next.
  s->ends = 0;
  for (;;) {
    while (class_of(peek(s)) == PLAIN)
      s->at++;
    switch (peek(s)) {
    case '\\':
      if (s->at + 1 >= s->end)
        return syntax_error(s, PARSE_TRAILING_BACKSLASH, "trailing backslash");
      s->at += 2;
      break;
    case '\'':
      if (!scan_single_quoted(s))
        return false;
      break;
    case '"':
      if (!scan_double_quoted(s))
        return false;
      break;
    case '`':
      if (!scan_backquoted(s))
        return false;
      break;
    case '$':
      if (!scan_dollar(s, false))
        return false;
      break;
    default:
      // Only WORD_END comes here, and its byte stays at s->at: a'b c'|d stops on the |.
      return true;
    }
  }
}
