#include "syntax/parse.h"

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <forward_list>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/tree_block.h"

parse_hooks parsing_hooks;

namespace {

// Deeper command substitutions, and deeper nesting of compound commands and substitutions
// together, are refused rather than risk the stack.
const int kMaxDepth = 200;
const int kMaxNesting = 1000;

// A here-document whose operator is read and whose body is still to come.
struct pending_body {
  redirection *r;        // null when nothing is built
  std::string delimiter; // its word with quotes removed
  bool strip_tabs;       // <<-
  const char *op;        // where its << stands
};

// The aliases read in place of their names so far. Each expansion makes a text of its own: the
// text before the name, the alias's value, the text after the name; the parser reads on in it. A
// place noted in an earlier text is at the same offset in the later ones, as they share what
// comes before the name.
struct alias_texts {
  const char *original;
  size_t original_length;
  std::forward_list<std::string> texts; // the first is the one read
  const char *base;                     // where the text being read begins
  // The aliases whose values are still being read, and where in the text each value ends: a
  // word before that end is never that alias again.
  struct use {
    std::string name;
    const char *end;
  };
  std::vector<use> in_use;
  // Where the value of an alias that ends in a blank ends: the word that begins there is checked
  // for an alias too. Null when there is none.
  const char *check_next = nullptr;
  const char *first_name = nullptr; // where in the original text the first alias was read
};

struct parser {
  scanner s;
  builder *out;         // null for text that is only checked (a command substitution's)
  const char *last_end; // the end of the last word or operator of a command so far
  const char *counted;  // how far the newlines are counted, for the and-or lists' lines
  unsigned lines;       // how many newlines the text has before `counted`
  // The here-documents whose bodies begin after the next newline, in the order written.
  std::vector<pending_body> *pending;
  bool input_ends; // the text is the last of the input: a here-document may end with it
  alias_texts *aliases = nullptr; // null where aliases are not read (text only checked)
};

static_assert(alignof(and_or) == alignof(word) && alignof(pipeline) == alignof(word) &&
                  alignof(command) == alignof(word) && alignof(redirection) == alignof(word) &&
                  alignof(clause) == alignof(word) && sizeof(list) % alignof(word) == 0,
              "every record takes the same alignment");

// Room for `size` bytes at an offset that is a multiple of `align`; null once the builder
// overflowed, or for text that is only checked.
char *new_room(parser *p, size_t size, size_t align) {
  return p->out != nullptr ? builder_room(p->out, size, align) : nullptr;
}

// How many newlines [from, to) holds.
unsigned newlines_in(const char *from, const char *to) {
  unsigned lines = 0;
  if (to <= from)
    return 0;
  for (const char *c = from; (c = static_cast<const char *>(memchr(c, '\n', to - c))); c++)
    lines++;
  return lines;
}

template <typename T> T *new_record(parser *p) {
  return reinterpret_cast<T *>(new_room(p, sizeof(T), alignof(T)));
}

// [from, to) as a NUL-terminated text; null once the builder overflowed, or for checked text.
char *new_text(parser *p, const char *from, const char *to) {
  size_t length = to - from;
  char *text = new_room(p, length + 1, 1);
  if (text == nullptr)
    return nullptr;
  memcpy(text, from, length);
  text[length] = '\0';
  return text;
}

// Whether `at` lies in [begin, end], for places that may be in different texts.
bool within(const char *at, const char *begin, const char *end) {
  uintptr_t a = reinterpret_cast<uintptr_t>(at);
  return a >= reinterpret_cast<uintptr_t>(begin) && a <= reinterpret_cast<uintptr_t>(end);
}

// The place `at`, noted in the text being read or an earlier one, in the text being read.
const char *in_current(const parser *p, const char *at) {
  const alias_texts *a = p->aliases;
  if (a == nullptr || a->texts.empty() || within(at, a->base, p->s.end))
    return at;
  const char *begin = a->original;
  for (const std::string &t : a->texts)
    if (within(at, t.data(), t.data() + t.size()))
      begin = t.data();
  return a->base + (at - begin);
}

// As new_text, for [from, to) noted before an alias was read in between.
char *new_span(parser *p, const char *from, const char *to) {
  return new_text(p, in_current(p, from), in_current(p, to));
}

// The list `member` of `record`, or null when the record is not built.
template <typename T> list *member_list(T *record, list T::*member) {
  return record != nullptr ? &(record->*member) : nullptr;
}

// Appends `e` to `l` unless nothing is built.
void append(list *l, list_elem *e) {
  if (l != nullptr && e != nullptr)
    list_push_back(l, e);
}

// The count of a word's command substitutions when one byte cannot hold it; out of line, as it
// is rare, so that new_noted_text stays inlined.
[[gnu::noinline]] void note_count(parser *p, unsigned count) {
  char *room = new_room(p, sizeof count, alignof(unsigned));
  if (room != nullptr)
    memcpy(room, &count, sizeof count);
}

// The word [from, to) that scan_word just scanned, as a text right after the offsets it noted
// and their count (see substitution_ends in syntax/tree.h); null as new_text.
char *new_noted_text(parser *p, const char *from, const char *to) {
  unsigned count = p->s.ends;
  if (count >= UCHAR_MAX)
    note_count(p, count);
  size_t length = to - from;
  char *noted = new_room(p, length + 2, 1);
  if (noted == nullptr)
    return nullptr;
  noted[0] = static_cast<char>(count < UCHAR_MAX ? count : UCHAR_MAX);
  memcpy(noted + 1, from, length);
  noted[length + 1] = '\0';
  return noted + 1;
}

// Appends the word [from, to), just scanned, to `words` (null when nothing is built). Inlined at
// each call, as every word of a line comes here.
[[gnu::always_inline]] inline void add_word(parser *p, list *words, const char *from,
                                            const char *to) {
  char *text = new_noted_text(p, from, to);
  word *w = new_record<word>(p);
  if (w == nullptr || words == nullptr)
    return;
  w->text = text;
  list_push_back(words, &w->elem);
}

// The words the grammar gives a meaning of its own where a command may begin.
enum reserved {
  NOT_RESERVED,
  R_IF,
  R_THEN,
  R_ELIF,
  R_ELSE,
  R_FI,
  R_WHILE,
  R_UNTIL,
  R_FOR,
  R_IN,
  R_DO,
  R_DONE,
  R_CASE,
  R_ESAC,
  R_OPEN_BRACE,
  R_CLOSE_BRACE,
  R_BANG,
  R_REFUSED, // function, select, [[ and ]]: other shells', which kivsh does not run
};

// Words that begin with the same byte stand together, for kReservedIndex.
constexpr struct {
  const char *text;
  reserved word;
} kReserved[] = {
    {"if", R_IF},         {"in", R_IN},       {"then", R_THEN},
    {"elif", R_ELIF},     {"else", R_ELSE},   {"esac", R_ESAC},
    {"fi", R_FI},         {"for", R_FOR},     {"function", R_REFUSED},
    {"while", R_WHILE},   {"until", R_UNTIL}, {"do", R_DO},
    {"done", R_DONE},     {"case", R_CASE},   {"{", R_OPEN_BRACE},
    {"}", R_CLOSE_BRACE}, {"!", R_BANG},      {"select", R_REFUSED},
    {"[[", R_REFUSED},    {"]]", R_REFUSED},
};
constexpr size_t kReservedCount = sizeof kReserved / sizeof kReserved[0];

// For each byte, one more than the index in kReserved of the first word it begins; 0 when it
// begins none.
struct reserved_index {
  unsigned char first[256];
};

constexpr reserved_index index_reserved() {
  reserved_index index{};
  for (size_t i = kReservedCount; i-- > 0;)
    index.first[static_cast<unsigned char>(kReserved[i].text[0])] =
        static_cast<unsigned char>(i + 1);
  return index;
}

constexpr reserved_index kReservedIndex = index_reserved();

// Whether every word of kReserved stands with the others that begin with its byte.
constexpr bool reserved_grouped() {
  for (size_t i = 0; i < kReservedCount; i++) {
    size_t first = kReservedIndex.first[static_cast<unsigned char>(kReserved[i].text[0])] - 1;
    for (size_t j = first; j < i; j++)
      if (kReserved[j].text[0] != kReserved[i].text[0])
        return false;
  }
  return true;
}
static_assert(reserved_grouped(), "kReserved keeps the words of one first byte together");

// Whether a reserved word begins with `c`.
inline bool may_begin_reserved(char c) {
  return kReservedIndex.first[static_cast<unsigned char>(c)] != 0;
}

// What the word [from, to), which holds no NUL, is as a reserved word.
reserved reserved_word(const char *from, const char *to) {
  size_t n = to - from;
  size_t first = n > 0 ? kReservedIndex.first[static_cast<unsigned char>(*from)] : 0;
  if (n > 8 || first == 0)
    return NOT_RESERVED;
  for (size_t k = first - 1; k < kReservedCount && kReserved[k].text[0] == *from; k++) {
    const char *text = kReserved[k].text;
    size_t i = 1;
    while (i < n && text[i] == from[i])
      i++;
    if (i == n && text[n] == '\0')
      return kReserved[k].word;
  }
  return NOT_RESERVED;
}

// The reserved word that begins at s->at as a whole word, or NOT_RESERVED; *end is where it ends.
reserved reserved_at(const scanner *s, const char **end) {
  const char *c = s->at;
  if (c == s->end || !may_begin_reserved(*c))
    return NOT_RESERVED;
  // No reserved word is longer than 8 bytes.
  const char *limit = s->end - c > 9 ? c + 9 : s->end;
  while (c < limit && class_of(*c) == PLAIN)
    c++;
  *end = c;
  if (c == s->at || (c < s->end && class_of(*c) == SPECIAL))
    return NOT_RESERVED;
  return reserved_word(s->at, c);
}

// The reserved word at s->at, for messages.
const char *reserved_text(reserved r) {
  for (const auto &k : kReserved)
    if (k.word == r)
      return k.text;
  return "";
}

// Whether the word [from, to) is NAME=value.
bool is_assignment(const char *from, const char *to) {
  if (from == to || !is_name_char(*from, true))
    return false;
  const char *c = from + 1;
  while (c < to && is_name_char(*c, false))
    c++;
  return c < to && *c == '=';
}

bool is_name_word(const char *from, const char *to) {
  if (from == to || !is_name_char(*from, true))
    return false;
  for (const char *c = from + 1; c < to; c++)
    if (!is_name_char(*c, false))
      return false;
  return true;
}

bool is_number(const char *from, const char *to) {
  if (from == to)
    return false;
  for (const char *c = from; c < to; c++)
    if (*c < '0' || *c > '9')
      return false;
  return true;
}

// The here-document delimiter the word [from, to) makes: its quotes removed, into *delimiter;
// whether any part of it was quoted.
bool delimiter_of(const char *from, const char *to, std::string *delimiter) {
  bool quoted = false;
  char quote = 0;
  for (const char *c = from; c < to; c++) {
    if (quote == 0 && (*c == '\'' || *c == '"')) {
      quote = *c;
      quoted = true;
    } else if (*c == quote) {
      quote = 0;
    } else if (*c == '\\' && quote != '\'' && c + 1 < to) {
      quoted = true;
      *delimiter += *++c;
    } else {
      *delimiter += *c;
    }
  }
  return quoted;
}

// Notes in the failure that the next line goes on with the body of `b`.
void continue_body(scanner *s, const pending_body &b) {
  s->failure->continues = CONTINUES_BODY;
  snprintf(s->failure->delimiter, sizeof s->failure->delimiter, "%s", b.delimiter.c_str());
  s->failure->body_at = b.op;
}

// The error for a text that ends before the delimiter of `b`.
bool body_unfinished(scanner *s, const pending_body &b) {
  syntax_error(s, PARSE_UNFINISHED, "here-document ends before its delimiter `%s'",
               b.delimiter.c_str());
  continue_body(s, b);
  return false;
}

// Reads the bodies of the pending here-documents, which begin at s->at, right after a newline:
// each to the line that is its delimiter (tabs stripped first for <<-), kept in the tree.
bool read_bodies(parser *p) {
  scanner *s = &p->s;
  for (pending_body &b : *p->pending) {
    std::string body;
    for (;;) {
      if (s->at >= s->end && p->input_ends)
        break; // as sh has it, the end of the input ends the body
      if (s->at >= s->end)
        return body_unfinished(s, b);
      const char *line = s->at;
      const void *newline = memchr(line, '\n', s->end - line);
      const char *end = newline != nullptr ? static_cast<const char *>(newline) : s->end;
      s->at = newline != nullptr ? end + 1 : end;
      if (b.strip_tabs)
        while (line < end && *line == '\t')
          line++;
      if (static_cast<size_t>(end - line) == b.delimiter.size() &&
          memcmp(line, b.delimiter.data(), b.delimiter.size()) == 0)
        break;
      body.append(line, end).push_back('\n');
    }
    char *text = new_text(p, body.data(), body.data() + body.size());
    if (b.r != nullptr)
      b.r->body = text;
  }
  p->pending->clear();
  return true;
}

// Moves past the newline at s->at, and the here-document bodies that follow it.
bool take_newline(parser *p) {
  p->s.at++;
  return p->pending->empty() || read_bodies(p);
}

// Moves past blanks, comments and newlines, to the next word or operator or the end of the text.
bool skip_blank_lines(parser *p) {
  scanner *s = &p->s;
  for (;;) {
    skip_blanks(s);
    skip_comment(s);
    if (peek(s) != '\n')
      return true;
    if (!take_newline(p))
      return false;
  }
}

// Moves past blanks, comments and newlines, as may follow |, && and ||; the text must go on.
bool skip_linebreak(parser *p, const char *after) {
  scanner *s = &p->s;
  if (!skip_blank_lines(p))
    return false;
  if (s->at >= s->end)
    return syntax_error(s, PARSE_UNFINISHED, "unexpected end of line after `%s'", after);
  return true;
}

// The error for what stands at s->at where it cannot: a word, an operator or the end.
bool unexpected(parser *p) {
  scanner *s = &p->s;
  const char *end;
  reserved r = reserved_at(s, &end);
  if (r != NOT_RESERVED)
    return syntax_error(s, PARSE_UNEXPECTED, "near unexpected token `%s'", reserved_text(r));
  if (s->at < s->end && !ends_word(*s->at)) {
    scanner word = *s;
    if (!scan_word(
            &word)) // the word is unfinished (a trailing backslash, an open quote): its error
      return false;
    return syntax_error(s, PARSE_UNEXPECTED, "near unexpected token `%.*s'",
                        static_cast<int>(word.at - s->at), s->at);
  }
  return syntax_error(s, PARSE_UNEXPECTED, "near unexpected token `%s'", token_name(s));
}

// The here-document whose << is at s->at, with `fd` its number or -1 for 0, appended to
// `redirections` (null when nothing is built); its body is read after the next newline.
bool parse_here_document(parser *p, list *redirections, int fd) {
  scanner *s = &p->s;
  const char *op = s->at;
  s->at += 2;
  if (peek(s) == '<')
    return syntax_error(s, PARSE_UNSUPPORTED, "`<<<' here-strings are not supported");
  bool strip_tabs = peek(s) == '-';
  if (strip_tabs)
    s->at++;
  skip_blanks(s);
  if (ends_word(peek(s)) || peek(s) == '#')
    return syntax_error(s, PARSE_UNEXPECTED, "near unexpected token `%s'", token_name(s));
  const char *start = s->at;
  if (!scan_word(s))
    return false;
  p->last_end = s->at;
  char *target = new_noted_text(p, start, s->at);
  pending_body b = {new_record<redirection>(p), "", strip_tabs, op};
  bool literal = delimiter_of(start, s->at, &b.delimiter);
  if (b.r != nullptr) {
    b.r->fd = fd >= 0 ? fd : 0;
    b.r->kind = REDIRECT_HERE;
    b.r->target = target;
    b.r->body = nullptr;
    b.r->literal = literal;
    append(redirections, &b.r->elem);
  }
  p->pending->push_back(std::move(b));
  return true;
}

// The name the word [from, to) makes once its quotes are removed, into `name` (room for `room`
// bytes); its length, or 0 when it expands anything or does not fit.
size_t unquoted_name(const char *from, const char *to, char *name, size_t room) {
  size_t length = 0;
  char quote = 0;
  for (const char *c = from; c < to; c++) {
    if (*c == '$' || *c == '`')
      return 0;
    if (quote == 0 && (*c == '\'' || *c == '"')) {
      quote = *c;
      continue;
    }
    if (*c == quote) {
      quote = 0;
      continue;
    }
    if (*c == '\\' && quote != '\'' && c + 1 < to && (quote == 0 || c[1] == '\\' || c[1] == '"'))
      c++;
    if (length == room)
      return 0;
    name[length++] = *c;
  }
  return length;
}

// The redirection whose operator is at s->at, with `fd` its number or -1 for the default,
// appended to `redirections` (null when nothing is built).
bool parse_redirection(parser *p, list *redirections, int fd) {
  scanner *s = &p->s;
  char next = peek(s, 1);
  redirection_kind kind;
  if (next == '(')
    return syntax_error(s, PARSE_UNSUPPORTED, "process substitution is not supported");
  if (*s->at == '<') {
    if (next == '<')
      return parse_here_document(p, redirections, fd);
    if (next == '>')
      return syntax_error(s, PARSE_UNSUPPORTED, "`<>' redirections are not supported");
    kind = next == '&' ? REDIRECT_DUP_INPUT : REDIRECT_INPUT;
  } else {
    kind = next == '>'   ? REDIRECT_APPEND
           : next == '|' ? REDIRECT_CLOBBER
           : next == '&' ? REDIRECT_DUP_OUTPUT
                         : REDIRECT_OUTPUT;
  }
  s->at += kind == REDIRECT_INPUT || kind == REDIRECT_OUTPUT ? 1 : 2;
  skip_blanks(s);
  if (ends_word(peek(s)) || peek(s) == '#')
    return syntax_error(s, PARSE_UNEXPECTED, "near unexpected token `%s'", token_name(s));
  const char *start = s->at;
  if (!scan_word(s))
    return false;
  if ((peek(s) == '<' || peek(s) == '>') && is_number(start, s->at))
    return syntax_error(s, PARSE_UNEXPECTED, "near unexpected token `%.*s'",
                        static_cast<int>(s->at - start), start);
  // What a descriptor copy names as written, without expansions, must be a number or -, as dash
  // has it (bash would take >&word for a file).
  char literal[32];
  size_t length = kind == REDIRECT_DUP_INPUT || kind == REDIRECT_DUP_OUTPUT
                      ? unquoted_name(start, s->at, literal, sizeof literal)
                      : 0;
  if (length > 0 && !(length == 1 && literal[0] == '-') && !is_number(literal, literal + length))
    return syntax_error(s, PARSE_OUT_OF_RANGE, "bad descriptor number `%.*s'",
                        static_cast<int>(s->at - start), start);
  p->last_end = s->at;
  char *target = new_noted_text(p, start, s->at);
  redirection *r = new_record<redirection>(p);
  if (r == nullptr)
    return true;
  bool input = kind == REDIRECT_INPUT || kind == REDIRECT_DUP_INPUT;
  r->fd = fd >= 0 ? fd : input ? 0 : 1;
  r->kind = kind;
  r->target = target;
  r->body = nullptr;
  r->literal = false;
  append(redirections, &r->elem);
  return true;
}

// The descriptor number [start, end) before a redirection operator, into *fd.
bool redirection_number(scanner *s, const char *start, const char *end, int *fd) {
  long n = strtol(start, nullptr, 10);
  if (end - start > 10 || n > INT_MAX)
    return syntax_error(s, PARSE_OUT_OF_RANGE, "file descriptor out of range: %.*s",
                        static_cast<int>(end - start), start);
  *fd = static_cast<int>(n);
  return true;
}

// read_alias's work, where aliases are read and one is defined.
[[gnu::noinline]] bool expand_alias(parser *p) {
  alias_texts *a = p->aliases;
  scanner *s = &p->s;
  const char *start = s->at;
  const char *end = start;
  while (end < s->end && class_of(*end) == PLAIN)
    end++;
  if (end == start || (end < s->end && class_of(*end) == SPECIAL) ||
      reserved_word(start, end) != NOT_RESERVED)
    return false;
  size_t length;
  const char *value = parsing_hooks.alias_value(start, end - start, &length);
  if (value == nullptr)
    return false;
  std::string_view name(start, end - start);
  for (const auto &u : a->in_use)
    if (u.end > start && u.name == name)
      return false;
  if (a->first_name == nullptr)
    a->first_name = start;
  const char *old_base = a->base;
  std::string &text = a->texts.emplace_front();
  text.reserve((start - old_base) + length + (s->end - end));
  text.append(old_base, start).append(value, length).append(end, s->end);
  const char *base = text.data();
  const char *value_end = base + (start - old_base) + length;
  auto moved = [&](const char *at) {
    return at <= start ? base + (at - old_base) : at < end ? value_end : value_end + (at - end);
  };
  std::vector<alias_texts::use> still;
  for (auto &u : a->in_use)
    if (u.end > start)
      still.push_back({std::move(u.name), moved(u.end)});
  still.push_back({std::string(name), value_end});
  a->in_use = std::move(still);
  a->check_next =
      length > 0 && (value[length - 1] == ' ' || value[length - 1] == '\t') ? value_end : nullptr;
  p->counted = moved(p->counted);
  p->last_end = moved(p->last_end);
  a->base = base;
  s->at = base + (start - old_base);
  s->end = base + text.size();
  return true;
}

// When the word at s->at is an unquoted alias name (not a reserved word), and not one whose value
// is being read, the parser reads on in a text with the alias's value in place of the word; true
// then. Inline, so that a parse with no alias defined never calls out for it.
inline bool read_alias(parser *p) {
  return p->aliases != nullptr && parsing_hooks.alias_value != nullptr && expand_alias(p);
}

// A new command record of `kind`, appended to `commands` (null when nothing is built).
command *new_command(parser *p, list *commands, command_kind kind) {
  command *cmd = new_record<command>(p);
  if (cmd == nullptr)
    return nullptr;
  cmd->kind = kind;
  list_init(&cmd->assignments);
  list_init(&cmd->words);
  list_init(&cmd->redirections);
  list_init(&cmd->clauses);
  cmd->name = nullptr;
  append(commands, &cmd->elem);
  return cmd;
}

clause *new_clause(parser *p, command *cmd) {
  clause *c = new_record<clause>(p);
  if (c == nullptr)
    return nullptr;
  list_init(&c->patterns);
  list_init(&c->condition);
  list_init(&c->body);
  c->falls_through = false;
  append(member_list(cmd, &command::clauses), &c->elem);
  return c;
}

// What may end a list of commands besides a separator: the words and operators of the compound
// command around it.
enum list_end : unsigned {
  END_OF_TEXT = 1u << 0, // the whole text: a line's, or a backquoted substitution's
  CLOSE_PAREN = 1u << 1, // ( list ) and $( list )
  END_OF_ITEM = 1u << 2, // ;; and ;& after a case item's list
  END_WORDS = 1u << 3,   // then, elif, else, fi, do, done, esac, }: the caller checks which
};

bool parse_list(parser *p, list *and_ors, unsigned ends, size_t *count);
bool parse_compound(parser *p, list *commands, reserved r);

// A function definition NAME() whose name [from, to) is read and whose '(' is at s->at.
bool parse_function(parser *p, command *cmd, const char *from, const char *to) {
  scanner *s = &p->s;
  s->at++;
  skip_blanks(s);
  if (peek(s) != ')')
    return unexpected(p);
  s->at++;
  if (!is_name_word(from, to))
    return syntax_error(s, PARSE_UNEXPECTED, "bad function name `%.*s'",
                        static_cast<int>(to - from), from);
  if (cmd != nullptr) {
    cmd->kind = COMMAND_FUNCTION;
    list_init(&cmd->words);
  }
  char *text = new_text(p, from, to);
  if (cmd != nullptr)
    cmd->name = text;
  if (!skip_linebreak(p, ")"))
    return false;
  const char *start = s->at;
  const char *end;
  reserved r = reserved_at(s, &end);
  if (r == NOT_RESERVED && peek(s) != '(')
    return syntax_error(s, PARSE_UNEXPECTED, "a function's body must be a compound command");
  clause *body = new_clause(p, cmd);
  and_or *ao = new_record<and_or>(p);
  pipeline *pl = new_record<pipeline>(p);
  if (ao != nullptr && pl != nullptr) {
    p->lines += newlines_in(p->counted, start);
    p->counted = start;
    ao->line = p->lines;
    ao->background = false;
    list_init(&ao->pipelines);
    pl->condition = RUN_ALWAYS;
    pl->negated = false;
    list_init(&pl->commands);
    list_push_back(&ao->pipelines, &pl->elem);
  }
  append(member_list(body, &clause::body), ao != nullptr && pl != nullptr ? &ao->elem : nullptr);
  if (!parse_compound(p, member_list(pl, &pipeline::commands), r))
    return false;
  char *written = new_span(p, start, p->last_end);
  if (ao != nullptr && pl != nullptr)
    ao->text = pl->text = written;
  return true;
}

// A simple command, appended to `commands` (null when nothing is built); it may turn out to be a
// function definition.
bool parse_simple(parser *p, list *commands) {
  scanner *s = &p->s;
  command *cmd = new_command(p, commands, COMMAND_SIMPLE);
  size_t assignments = 0, words = 0, redirections = 0;
  const char *first = nullptr, *first_end = nullptr;
  bool expanded = false; // an alias was just read in place of a word
  for (;;) {
    skip_blanks(s);
    char c = peek(s);
    if (c == '#') {
      skip_comment(s);
      break;
    }
    if (c == '(') {
      if (words == 1 && assignments + redirections == 0)
        return parse_function(p, cmd, first, first_end);
      if (words == 0 && assignments > 0 && s->at[-1] == '=')
        return syntax_error(s, PARSE_UNSUPPORTED, "arrays are not supported");
      return syntax_error(s, PARSE_UNEXPECTED, "near unexpected token `('");
    }
    if (c == '<' || c == '>') {
      if (!parse_redirection(p, member_list(cmd, &command::redirections), -1))
        return false;
      redirections++;
      continue;
    }
    if (ends_word(c))
      break;
    // The command name may be an alias, and so may the word after an alias ending in a blank, and
    // then the first word of its value.
    const char *next = p->aliases != nullptr ? p->aliases->check_next : nullptr;
    bool reached = next != nullptr && s->at >= next;
    if (reached)
      p->aliases->check_next = nullptr;
    if (words == 0 || reached || expanded) {
      expanded = read_alias(p);
      if (expanded)
        continue;
    }
    const char *start = s->at;
    if (!scan_word(s))
      return false;
    const char *end = s->at;
    if ((peek(s) == '<' || peek(s) == '>') && is_number(start, end)) {
      int fd = -1;
      if (!redirection_number(s, start, end, &fd) ||
          !parse_redirection(p, member_list(cmd, &command::redirections), fd))
        return false;
      redirections++;
      continue;
    }
    p->last_end = end;
    if (words == 0 && is_assignment(start, end)) {
      add_word(p, member_list(cmd, &command::assignments), start, end);
      assignments++;
      continue;
    }
    if (words == 0) {
      first = start;
      first_end = end;
    }
    add_word(p, member_list(cmd, &command::words), start, end);
    words++;
  }
  if (words + assignments + redirections == 0)
    return unexpected(p);
  return true;
}

// Moves past the reserved word `r`, which must stand at s->at; else the error for what does.
bool expect(parser *p, reserved r) {
  scanner *s = &p->s;
  const char *end;
  if (reserved_at(s, &end) != r)
    return s->at >= s->end
               ? syntax_error(s, PARSE_OPEN_COMPOUND, "end of file unexpected (expecting `%s')",
                              reserved_text(r))
               : unexpected(p);
  s->at = end;
  p->last_end = end;
  return true;
}

// A list that must hold a command, up to the reserved word `r` (left at s->at), into `and_ors`.
bool parse_guarded_list(parser *p, list *and_ors, reserved before) {
  size_t count = 0;
  if (!parse_list(p, and_ors, END_WORDS, &count))
    return false;
  if (count == 0)
    return p->s.at >= p->s.end
               ? syntax_error(&p->s, PARSE_OPEN_COMPOUND, "end of file unexpected (expecting `%s')",
                              reserved_text(before))
               : unexpected(p);
  return true;
}

// if LIST then LIST [elif LIST then LIST]... [else LIST] fi, after the `if`.
bool parse_if(parser *p, command *cmd) {
  const char *end;
  for (;;) {
    clause *c = new_clause(p, cmd);
    if (!parse_guarded_list(p, member_list(c, &clause::condition), R_THEN) || !expect(p, R_THEN) ||
        !parse_guarded_list(p, member_list(c, &clause::body), R_FI))
      return false;
    reserved r = reserved_at(&p->s, &end);
    if (r == R_ELIF) {
      p->s.at = end;
      continue;
    }
    if (r == R_ELSE) {
      p->s.at = end;
      clause *otherwise = new_clause(p, cmd);
      if (!parse_guarded_list(p, member_list(otherwise, &clause::body), R_FI))
        return false;
    }
    return expect(p, R_FI);
  }
}

// do LIST done, into the body of `c`.
bool parse_do_group(parser *p, clause *c) {
  return expect(p, R_DO) && parse_guarded_list(p, member_list(c, &clause::body), R_DONE) &&
         expect(p, R_DONE);
}

// while|until LIST do LIST done, after the first word.
bool parse_loop(parser *p, command *cmd) {
  clause *c = new_clause(p, cmd);
  return parse_guarded_list(p, member_list(c, &clause::condition), R_DO) && parse_do_group(p, c);
}

// for NAME [in WORD...] do LIST done, after the `for`; without `in`, the words are "$@".
bool parse_for(parser *p, command *cmd) {
  scanner *s = &p->s;
  skip_blanks(s);
  const char *start = s->at;
  if (ends_word(peek(s)) || !scan_word(s) || !is_name_word(start, s->at)) {
    s->at = start;
    return s->at >= s->end
               ? syntax_error(s, PARSE_OPEN_COMPOUND, "end of file unexpected (expecting a name)")
           : ends_word(peek(s)) ? unexpected(p)
                                : syntax_error(s, PARSE_UNEXPECTED, "bad for loop variable");
  }
  char *name = new_text(p, start, s->at);
  if (cmd != nullptr)
    cmd->name = name;
  if (!skip_blank_lines(p))
    return false;
  const char *end;
  reserved r = reserved_at(s, &end);
  list *words = member_list(cmd, &command::words);
  if (r == R_IN) {
    s->at = end;
    for (;;) {
      skip_blanks(s);
      char c = peek(s);
      if (c == ';') {
        s->at++;
        break;
      }
      if (c == '\n') {
        if (!take_newline(p))
          return false;
        break;
      }
      if (c == '#') {
        skip_comment(s);
        continue;
      }
      if (s->at >= s->end)
        return syntax_error(s, PARSE_OPEN_COMPOUND, "end of file unexpected (expecting `do')");
      if (ends_word(c))
        return unexpected(p);
      const char *from = s->at;
      if (!scan_word(s))
        return false;
      add_word(p, words, from, s->at);
    }
  } else {
    static const char kAllParameters[] = "\"$@\"";
    s->ends = 0; // a word of the parser's own, with nothing to note
    add_word(p, words, kAllParameters, kAllParameters + 4);
    if (peek(s) == ';')
      s->at++;
  }
  if (!skip_blank_lines(p))
    return false;
  return parse_do_group(p, new_clause(p, cmd));
}

// case WORD in [(]PATTERN[|PATTERN]...) LIST ;;... esac, after the `case`.
bool parse_case(parser *p, command *cmd) {
  scanner *s = &p->s;
  skip_blanks(s);
  const char *start = s->at;
  if (s->at >= s->end)
    return syntax_error(s, PARSE_OPEN_COMPOUND, "end of file unexpected (expecting a word)");
  if (ends_word(peek(s)))
    return unexpected(p);
  if (!scan_word(s))
    return false;
  add_word(p, member_list(cmd, &command::words), start, s->at);
  if (!skip_blank_lines(p) || !expect(p, R_IN))
    return false;
  const char *end;
  for (;;) {
    if (!skip_blank_lines(p))
      return false;
    if (reserved_at(s, &end) == R_ESAC)
      break;
    clause *c = new_clause(p, cmd);
    if (peek(s) == '(')
      s->at++;
    for (;;) {
      skip_blanks(s);
      if (s->at >= s->end)
        return syntax_error(s, PARSE_OPEN_COMPOUND, "end of file unexpected (expecting `)')");
      if (ends_word(peek(s)))
        return unexpected(p);
      const char *from = s->at;
      if (!scan_word(s))
        return false;
      add_word(p, member_list(c, &clause::patterns), from, s->at);
      skip_blanks(s);
      if (peek(s) == '|') {
        s->at++;
        continue;
      }
      if (peek(s) == ')') {
        s->at++;
        break;
      }
      return s->at >= s->end
                 ? syntax_error(s, PARSE_OPEN_COMPOUND, "end of file unexpected (expecting `)')")
                 : unexpected(p);
    }
    size_t count = 0;
    if (!parse_list(p, member_list(c, &clause::body), END_WORDS | END_OF_ITEM, &count))
      return false;
    if (peek(s) == ';') {
      if (c != nullptr)
        c->falls_through = peek(s, 1) == '&';
      s->at += 2;
      p->last_end = s->at;
      continue;
    }
    if (reserved_at(s, &end) != R_ESAC)
      return s->at >= s->end
                 ? syntax_error(s, PARSE_OPEN_COMPOUND, "end of file unexpected (expecting `esac')")
                 : unexpected(p);
    break;
  }
  return expect(p, R_ESAC);
}

// The compound command that begins with the reserved word `r` (or '(' when r is NOT_RESERVED) at
// s->at, with the redirections after it, appended to `commands`.
bool parse_compound(parser *p, list *commands, reserved r) {
  scanner *s = &p->s;
  if (s->nesting >= kMaxNesting)
    return syntax_error(s, PARSE_OUT_OF_RANGE, "compound commands nested too deeply");
  command_kind kind = r == R_IF           ? COMMAND_IF
                      : r == R_WHILE      ? COMMAND_WHILE
                      : r == R_UNTIL      ? COMMAND_UNTIL
                      : r == R_FOR        ? COMMAND_FOR
                      : r == R_CASE       ? COMMAND_CASE
                      : r == R_OPEN_BRACE ? COMMAND_GROUP
                                          : COMMAND_SUBSHELL;
  command *cmd = new_command(p, commands, kind);
  const char *end;
  if (r == NOT_RESERVED)
    s->at++;
  else
    reserved_at(s, &end), s->at = end;
  s->nesting++;
  bool parsed;
  size_t count = 0;
  switch (kind) {
  case COMMAND_SUBSHELL:
    parsed = parse_list(p, member_list(new_clause(p, cmd), &clause::body), CLOSE_PAREN, &count);
    if (parsed && count == 0)
      parsed = s->at >= s->end
                   ? syntax_error(s, PARSE_OPEN_COMPOUND, "end of file unexpected (expecting `)')")
                   : unexpected(p);
    if (parsed && peek(s) != ')')
      parsed = s->at >= s->end
                   ? syntax_error(s, PARSE_OPEN_COMPOUND, "end of file unexpected (expecting `)')")
                   : unexpected(p);
    if (parsed)
      p->last_end = ++s->at;
    break;
  case COMMAND_GROUP:
    parsed = parse_guarded_list(p, member_list(new_clause(p, cmd), &clause::body), R_CLOSE_BRACE) &&
             expect(p, R_CLOSE_BRACE);
    break;
  case COMMAND_IF:
    parsed = parse_if(p, cmd);
    break;
  case COMMAND_FOR:
    parsed = parse_for(p, cmd);
    break;
  case COMMAND_CASE:
    parsed = parse_case(p, cmd);
    break;
  default:
    parsed = parse_loop(p, cmd);
  }
  s->nesting--;
  if (!parsed)
    return false;
  for (;;) {
    skip_blanks(s);
    char c = peek(s);
    int fd = -1;
    if (c != '<' && c != '>') {
      const char *start = s->at;
      while (peek(s) >= '0' && peek(s) <= '9')
        s->at++;
      if (s->at == start || (peek(s) != '<' && peek(s) != '>')) {
        s->at = start;
        break;
      }
      if (!redirection_number(s, start, s->at, &fd))
        return false;
    }
    if (!parse_redirection(p, member_list(cmd, &command::redirections), fd))
      return false;
  }
  skip_comment(s);
  if (!ends_word(peek(s)) || peek(s) == '(')
    return unexpected(p);
  return true;
}

// A command, simple or compound, appended to `commands` (null when nothing is built).
bool parse_command(parser *p, list *commands) {
  scanner *s = &p->s;
  skip_blanks(s);
  const char *end;
  reserved r;
  while ((r = reserved_at(s, &end)) == NOT_RESERVED && read_alias(p))
    skip_blanks(s);
  if (peek(s) == '(') {
    if (peek(s, 1) == '(')
      return syntax_error(s, PARSE_UNSUPPORTED, "`((' is not supported");
    return parse_compound(p, commands, NOT_RESERVED);
  }
  switch (r) {
  case NOT_RESERVED:
  case R_IN: // reserved only after for's name and case's word
    return parse_simple(p, commands);
  case R_IF:
  case R_WHILE:
  case R_UNTIL:
  case R_FOR:
  case R_CASE:
  case R_OPEN_BRACE:
    return parse_compound(p, commands, r);
  case R_REFUSED:
    return syntax_error(s, PARSE_UNSUPPORTED, "reserved word `%.*s' is not supported",
                        static_cast<int>(end - s->at), s->at);
  default:
    return unexpected(p);
  }
}

// A pipeline, appended to `ao` (null when nothing is built) with its `condition`; its text in
// *text (null as new_text's).
bool parse_pipeline(parser *p, and_or *ao, run_condition condition, char **text) {
  scanner *s = &p->s;
  const char *start = s->at;
  pipeline *pl = new_record<pipeline>(p);
  bool negated = peek(s) == '!' && ends_word(peek(s, 1));
  if (negated) {
    s->at++;
    skip_blanks(s);
    if (s->at >= s->end)
      return unexpected(p);
  }
  if (pl != nullptr) {
    pl->condition = condition;
    pl->negated = negated;
    list_init(&pl->commands);
    append(member_list(ao, &and_or::pipelines), &pl->elem);
  }
  for (;;) {
    if (!parse_command(p, member_list(pl, &pipeline::commands)))
      return false;
    skip_blanks(s);
    if (peek(s) != '|' || peek(s, 1) == '|')
      break;
    if (peek(s, 1) == '&')
      return syntax_error(s, PARSE_UNSUPPORTED, "`|&' pipes are not supported");
    s->at++;
    if (!skip_linebreak(p, "|"))
      return false;
  }
  *text = new_span(p, start, p->last_end);
  if (pl != nullptr)
    pl->text = *text;
  return true;
}

// An and-or list, appended to `and_ors` (null when nothing is built) and returned in *made.
bool parse_and_or(parser *p, list *and_ors, and_or **made) {
  scanner *s = &p->s;
  const char *start = s->at;
  and_or *ao = new_record<and_or>(p);
  if (ao != nullptr) {
    p->lines += newlines_in(p->counted, start);
    p->counted = start;
    ao->line = p->lines;
    ao->background = false;
    list_init(&ao->pipelines);
    append(and_ors, &ao->elem);
  }
  run_condition condition = RUN_ALWAYS;
  bool one_pipeline = true;
  char *pipeline_text = nullptr;
  for (;;) {
    if (!parse_pipeline(p, ao, condition, &pipeline_text))
      return false;
    char c = peek(s);
    if ((c != '&' && c != '|') || peek(s, 1) != c)
      break;
    one_pipeline = false;
    condition = c == '&' ? RUN_IF_SUCCESS : RUN_IF_FAILURE;
    s->at += 2;
    if (!skip_linebreak(p, c == '&' ? "&&" : "||"))
      return false;
  }
  // A lone pipeline's text is the list's own, from the same start to the same end.
  char *text = one_pipeline ? pipeline_text : new_span(p, start, p->last_end);
  if (ao != nullptr)
    ao->text = text;
  *made = ao;
  return true;
}

// Whether what stands at s->at ends a list that `ends` may end.
bool at_list_end(const scanner *s, unsigned ends) {
  if (s->at >= s->end)
    return true;
  if (*s->at == ')' && (ends & CLOSE_PAREN))
    return true;
  if (*s->at == ';' && (peek(s, 1) == ';' || peek(s, 1) == '&') && (ends & END_OF_ITEM))
    return true;
  if ((ends & END_WORDS) == 0) // a line's own list, or a subshell's: no reserved word ends it
    return false;
  const char *end;
  switch (reserved_at(s, &end)) {
  case R_THEN:
  case R_ELIF:
  case R_ELSE:
  case R_FI:
  case R_DO:
  case R_DONE:
  case R_ESAC:
  case R_CLOSE_BRACE:
    return true;
  default:
    return false;
  }
}

// The and-or lists up to what ends the list (left at s->at) as `ends` allows, into `and_ors`
// (null when nothing is built), their number in *count. The end of the text ends any list, but
// only END_OF_TEXT's without error.
bool parse_list(parser *p, list *and_ors, unsigned ends, size_t *count) {
  scanner *s = &p->s;
  for (;;) {
    if (!skip_blank_lines(p))
      return false;
    if (at_list_end(s, ends)) // at the end of the text too: a caller that expected more says what
      return true;
    if (read_alias(p)) // an empty value leaves the line as blank as it was
      continue;
    and_or *ao;
    if (!parse_and_or(p, and_ors, &ao))
      return false;
    ++*count;
    char c = peek(s);
    if (c == ';') {
      if (peek(s, 1) == ';' || peek(s, 1) == '&') {
        if (ends & END_OF_ITEM)
          return true;
        return syntax_error(s, PARSE_UNEXPECTED, "near unexpected token `%s'",
                            peek(s, 1) == ';' ? ";;" : ";&");
      }
      s->at++;
    } else if (c == '&') {
      if (peek(s, 1) == '>')
        return syntax_error(s, PARSE_UNSUPPORTED, "`&>' redirections are not supported");
      if (ao != nullptr)
        ao->background = true;
      s->at++;
    } else if (c == '\n') {
      if (!take_newline(p))
        return false;
    } else if (!at_list_end(s, ends)) {
      return unexpected(p);
    }
  }
}

// Refuses a command substitution nested deeper than kMaxDepth.
bool check_depth(scanner *s) {
  if (s->depth >= kMaxDepth)
    return syntax_error(s, PARSE_OUT_OF_RANGE, "command substitutions nested too deeply");
  return true;
}

// Refuses a text that ends before the bodies of its here-documents begin.
bool bodies_read(parser *p) {
  if (p->pending->empty())
    return true;
  if (p->input_ends)
    return read_bodies(p);
  return body_unfinished(&p->s, p->pending->front());
}

} // namespace

bool parse_line_may_close(const char *line, size_t length) {
  if (length > 0 && line[length - 1] == '\\') // it goes on: the next line may close
    return true;
  scanner s = {line, line + length, nullptr, 0, 0};
  while (s.at < s.end) {
    char c = *s.at;
    if (c == ')')
      return true;
    if (c == '}' || c == 'f' || c == 'd' || c == 'e') {
      const char *end;
      reserved r = reserved_at(&s, &end);
      if (r == R_FI || r == R_DONE || r == R_ESAC || r == R_CLOSE_BRACE)
        return true;
    }
    const char *word_end = s.at;
    while (word_end < s.end && class_of(*word_end) == PLAIN)
      word_end++;
    s.at = word_end > s.at ? word_end : s.at + 1;
  }
  return false;
}

bool parse_line_may_open(const char *line, size_t length) {
  std::string_view text(line, length);
  return text.find_first_of("'\"") != std::string_view::npos ||
         text.find("<<") != std::string_view::npos;
}

bool scan_command_substitution(scanner *s) {
  if (!check_depth(s))
    return false;
  std::vector<pending_body> pending;
  parser inner = {{s->at, s->end, s->failure, s->depth + 1, s->nesting + 1},
                  nullptr,
                  s->at,
                  s->at,
                  0,
                  &pending,
                  false};
  size_t count = 0;
  if (!parse_list(&inner, nullptr, CLOSE_PAREN, &count) || !bodies_read(&inner))
    return false;
  if (inner.s.at >= inner.s.end)
    return syntax_error(s, PARSE_UNTERMINATED, "unterminated command substitution");
  s->at = inner.s.at + 1;
  return true;
}

bool check_commands(const char *text, size_t length, scanner *outer) {
  if (!check_depth(outer))
    return false;
  std::vector<pending_body> pending;
  parser inner = {{text, text + length, outer->failure, outer->depth + 1, outer->nesting + 1},
                  nullptr,
                  text,
                  text,
                  0,
                  &pending,
                  false};
  size_t count = 0;
  if (parse_list(&inner, nullptr, END_OF_TEXT, &count) && bodies_read(&inner))
    return true;
  if (parse_unfinished(*outer->failure)) // the text is whole: its closing quote was found
    outer->failure->code = PARSE_UNEXPECTED;
  return false;
}

namespace {

// parse_line's work; `input_ends` as parse_last_text's.
list *parse_text(const char *text, size_t length, parse_failure *failure, bool input_ends) {
  parse_failure ignored;
  scanner start = {text, text + length, failure != nullptr ? failure : &ignored, 0, 0};
  if (const void *nul = length > 0 ? memchr(text, '\0', length) : nullptr) {
    start.at = static_cast<const char *>(nul);
    syntax_error(&start, PARSE_NUL_BYTE, "NUL byte in line");
    start.failure->line = newlines_in(text, start.failure->at);
    return nullptr;
  }
  auto write = [&start, input_ends](builder *out, list *and_ors) {
    std::vector<pending_body> pending;
    alias_texts aliases = {start.at, static_cast<size_t>(start.end - start.at), {}, start.at, {}};
    parser p = {start, out, start.at, start.at, 0, &pending, input_ends, &aliases};
    p.s.marks = out;
    size_t count = 0;
    if (parse_list(&p, and_ors, END_OF_TEXT, &count) && bodies_read(&p))
      return true;
    // Cut short after a here-document's operator (by |, or inside a compound command), the text
    // goes on with its body.
    parse_failure *failure = start.failure;
    if (!pending.empty() && failure->continues == CONTINUES_COMMAND &&
        (failure->code == PARSE_UNFINISHED || failure->code == PARSE_OPEN_COMPOUND))
      continue_body(&p.s, pending.front());
    // A failure in an alias's text is reported on the line where the alias was read.
    if (aliases.first_name != nullptr &&
        !within(start.failure->at, aliases.original, aliases.original + aliases.original_length))
      start.failure->at = aliases.first_name;
    return false;
  };
  bool out_of_memory;
  list *tree = build_tree(length, write, &out_of_memory);
  if (out_of_memory)
    syntax_error(&start, PARSE_NO_MEMORY, "out of memory");
  // A failure in a backquoted substitution is found in an unescaped copy of its text.
  const char *at = start.failure->at;
  if (tree == nullptr)
    start.failure->line = at >= text && at <= text + length ? newlines_in(text, at) : 0;
  if (tree == nullptr && start.failure->continues == CONTINUES_BODY) {
    const char *op = start.failure->body_at;
    start.failure->body_line = op >= text && op <= text + length ? newlines_in(text, op) : 0;
  }
  return tree;
}

} // namespace

list *parse_line(const char *text, size_t length, parse_failure *failure) {
  return parse_text(text, length, failure, false);
}

list *parse_last_text(const char *text, size_t length, parse_failure *failure) {
  return parse_text(text, length, failure, true);
}

list *parse_copy(list *tree) {
  return copy_built(reinterpret_cast<const char *>(tree),
                    reinterpret_cast<const tree_start *>(tree)->bytes);
}
