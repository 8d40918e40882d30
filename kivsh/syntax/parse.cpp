#include "syntax/parse.h"

#include <limits.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "syntax/lexer.h"
#include "syntax/tree_block.h"

parse_hooks parsing_hooks;

namespace {

// Deeper command substitutions are refused rather than risk the stack.
const int kMaxDepth = 200;

struct parser {
  scanner s;
  builder *out;         // null for text that is only checked (a command substitution's)
  const char *last_end; // the end of the last word or operator of a command so far
  const char *counted;  // how far the newlines are counted, for the and-or lists' lines
  unsigned lines;       // how many newlines the text has before `counted`
};

static_assert(alignof(and_or) == alignof(word) && alignof(pipeline) == alignof(word) &&
                  alignof(command) == alignof(word) && alignof(redirection) == alignof(word) &&
                  sizeof(list) % alignof(word) == 0,
              "every record takes the same alignment");

// Room for `size` bytes at an offset that is a multiple of `align`; null once the builder
// overflowed, or for text that is only checked.
char *new_room(parser *p, size_t size, size_t align) {
  return p->out != nullptr ? builder_room(p->out, size, align) : nullptr;
}

// How many newlines [from, to) holds.
unsigned newlines_in(const char *from, const char *to) {
  unsigned lines = 0;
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

// Appends the word [from, to) to `words` (null when nothing is built).
void add_word(parser *p, list *words, const char *from, const char *to) {
  word *w = new_record<word>(p);
  char *text = new_text(p, from, to);
  if (w == nullptr)
    return;
  w->text = text;
  list_push_back(words, &w->elem);
}

bool is_word(const char *from, size_t length, const char *text) {
  return strlen(text) == length && memcmp(from, text, length) == 0;
}

// Whether [from, to) is a reserved word of the compound commands, which kivsh does not run.
bool is_reserved(const char *from, const char *to) {
  size_t n = to - from;
  switch (*from) {
  case 'i':
    return is_word(from, n, "if") || is_word(from, n, "in");
  case 't':
    return is_word(from, n, "then");
  case 'e':
    return is_word(from, n, "else") || is_word(from, n, "elif") || is_word(from, n, "esac");
  case 'f':
    return is_word(from, n, "fi") || is_word(from, n, "for") || is_word(from, n, "function");
  case 'd':
    return is_word(from, n, "do") || is_word(from, n, "done");
  case 'c':
    return is_word(from, n, "case");
  case 'w':
    return is_word(from, n, "while");
  case 'u':
    return is_word(from, n, "until");
  case 's':
    return is_word(from, n, "select");
  case '{':
  case '}':
    return n == 1;
  case '[':
  case ']':
    return n == 2 && from[1] == *from;
  }
  return false;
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

bool is_number(const char *from, const char *to) {
  if (from == to)
    return false;
  for (const char *c = from; c < to; c++)
    if (*c < '0' || *c > '9')
      return false;
  return true;
}

// Moves past blanks, comments and newlines, to the next word or operator or the end of the text.
void skip_blank_lines(scanner *s) {
  for (;;) {
    skip_blanks(s);
    skip_comment(s);
    if (peek(s) != '\n')
      return;
    s->at++;
  }
}

// Moves past blanks, comments and newlines, as may follow |, && and ||; the text must go on.
bool skip_linebreak(parser *p, const char *after) {
  scanner *s = &p->s;
  skip_blank_lines(s);
  if (s->at >= s->end)
    return syntax_error(s, PARSE_UNEXPECTED, "unexpected end of line after `%s'", after);
  return true;
}

// The redirection whose operator is at s->at, with `fd` its number or -1 for the default.
bool parse_redirection(parser *p, command *cmd, int fd) {
  scanner *s = &p->s;
  char next = peek(s, 1);
  redirection_kind kind;
  if (*s->at == '<') {
    if (next == '<')
      return syntax_error(s, PARSE_UNSUPPORTED, "here-documents are not supported");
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
  p->last_end = s->at;
  redirection *r = new_record<redirection>(p);
  char *target = new_text(p, start, s->at);
  if (r == nullptr)
    return true;
  bool input = kind == REDIRECT_INPUT || kind == REDIRECT_DUP_INPUT;
  r->fd = fd >= 0 ? fd : input ? 0 : 1;
  r->kind = kind;
  r->target = target;
  list_push_back(&cmd->redirections, &r->elem);
  return true;
}

// The refusal of a '(' at s->at, after `words` words and `others` assignments and redirections.
bool refuse_parenthesis(scanner *s, size_t words, size_t others) {
  if (words == 0 && others == 0)
    return syntax_error(s, PARSE_UNSUPPORTED, "subshells are not supported");
  scanner after = *s;
  after.at++;
  skip_blanks(&after);
  if (words == 1 && peek(&after) == ')')
    return syntax_error(s, PARSE_UNSUPPORTED, "function definitions are not supported");
  return syntax_error(s, PARSE_UNEXPECTED, "near unexpected token `('");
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

// The name the command name [from, to) makes once its quotes are removed, into `name`, when it is
// one the shell refuses: its length; else 0.
size_t refused_name(const char *from, const char *to, char (&name)[16]) {
  if (parsing_hooks.refused_name == nullptr)
    return 0;
  const char *plain = from;
  while (plain < to && class_of(*plain) == PLAIN)
    plain++;
  size_t length = plain == to ? to - from : unquoted_name(from, to, name, sizeof name);
  if (length == 0 || length > sizeof name ||
      !parsing_hooks.refused_name(plain == to ? from : name, length))
    return 0;
  memmove(name, plain == to ? from : name, length);
  return length;
}

// A simple command, appended to `pl` (null when nothing is built).
bool parse_command(parser *p, pipeline *pl) {
  scanner *s = &p->s;
  command *cmd = new_record<command>(p);
  if (cmd != nullptr) {
    list_init(&cmd->assignments);
    list_init(&cmd->words);
    list_init(&cmd->redirections);
    list_push_back(&pl->commands, &cmd->elem);
  }
  size_t assignments = 0, words = 0, redirections = 0;
  for (;;) {
    skip_blanks(s);
    char c = peek(s);
    if (c == '#') {
      skip_comment(s);
      break;
    }
    if (c == '(')
      return refuse_parenthesis(s, words, assignments + redirections);
    if (c == '<' || c == '>') {
      if (!parse_redirection(p, cmd, -1))
        return false;
      redirections++;
      continue;
    }
    if (ends_word(c))
      break;
    const char *start = s->at;
    if (!scan_word(s))
      return false;
    const char *end = s->at;
    if ((peek(s) == '<' || peek(s) == '>') && is_number(start, end)) {
      long fd = strtol(start, nullptr, 10);
      if (end - start > 10 || fd > INT_MAX)
        return syntax_error(s, PARSE_OUT_OF_RANGE, "file descriptor out of range: %.*s",
                            static_cast<int>(end - start), start);
      if (!parse_redirection(p, cmd, static_cast<int>(fd)))
        return false;
      redirections++;
      continue;
    }
    p->last_end = end;
    if (words == 0 && is_assignment(start, end)) {
      add_word(p, cmd ? &cmd->assignments : nullptr, start, end);
      assignments++;
      continue;
    }
    if (words == 0 && assignments == 0) {
      if (end - start == 1 && *start == '!')
        return syntax_error(s, PARSE_UNEXPECTED, "near unexpected token `!'");
      if (is_reserved(start, end))
        return syntax_error(s, PARSE_UNSUPPORTED, "reserved word `%.*s' is not supported",
                            static_cast<int>(end - start), start);
    }
    char name[16];
    if (size_t length = words == 0 ? refused_name(start, end, name) : 0)
      return syntax_error(s, PARSE_UNSUPPORTED, "builtin `%.*s' is not supported",
                          static_cast<int>(length), name);
    add_word(p, cmd ? &cmd->words : nullptr, start, end);
    words++;
  }
  if (words + assignments + redirections == 0)
    return syntax_error(s, PARSE_UNEXPECTED, "near unexpected token `%s'", token_name(s));
  return true;
}

// A pipeline, appended to `ao` (null when nothing is built) with its `condition`.
bool parse_pipeline(parser *p, and_or *ao, run_condition condition) {
  scanner *s = &p->s;
  const char *start = s->at;
  pipeline *pl = new_record<pipeline>(p);
  bool negated = peek(s) == '!' && ends_word(peek(s, 1));
  if (negated)
    s->at++;
  if (pl != nullptr) {
    pl->condition = condition;
    pl->negated = negated;
    list_init(&pl->commands);
    list_push_back(&ao->pipelines, &pl->elem);
  }
  for (;;) {
    if (!parse_command(p, pl))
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
  char *text = new_text(p, start, p->last_end);
  if (pl != nullptr)
    pl->text = text;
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
    list_push_back(and_ors, &ao->elem);
  }
  run_condition condition = RUN_ALWAYS;
  for (;;) {
    if (!parse_pipeline(p, ao, condition))
      return false;
    char c = peek(s);
    if ((c != '&' && c != '|') || peek(s, 1) != c)
      break;
    condition = c == '&' ? RUN_IF_SUCCESS : RUN_IF_FAILURE;
    s->at += 2;
    if (!skip_linebreak(p, c == '&' ? "&&" : "||"))
      return false;
  }
  char *text = new_text(p, start, p->last_end);
  if (ao != nullptr)
    ao->text = text;
  *made = ao;
  return true;
}

// The and-or lists to the end of the text, or, `in_substitution`, to the ')' that closes it,
// where it leaves s->at.
bool parse_list(parser *p, list *and_ors, bool in_substitution) {
  scanner *s = &p->s;
  for (;;) {
    skip_blank_lines(s);
    if (s->at >= s->end)
      return in_substitution
                 ? syntax_error(s, PARSE_UNTERMINATED, "unterminated command substitution")
                 : true;
    if (in_substitution && *s->at == ')')
      return true;
    and_or *ao;
    if (!parse_and_or(p, and_ors, &ao))
      return false;
    char c = peek(s);
    if (c == ';') {
      if (peek(s, 1) == ';')
        return syntax_error(s, PARSE_UNEXPECTED, "near unexpected token `;;'");
      s->at++;
    } else if (c == '&') {
      if (peek(s, 1) == '>')
        return syntax_error(s, PARSE_UNSUPPORTED, "`&>' redirections are not supported");
      if (ao != nullptr)
        ao->background = true;
      s->at++;
    } else if (c == '\n') {
      s->at++;
    } else if (s->at < s->end && !(in_substitution && c == ')')) {
      return syntax_error(s, PARSE_UNEXPECTED, "near unexpected token `%s'", token_name(s));
    }
  }
}

// Refuses a command substitution nested deeper than kMaxDepth.
bool check_depth(scanner *s) {
  if (s->depth >= kMaxDepth)
    return syntax_error(s, PARSE_OUT_OF_RANGE, "command substitutions nested too deeply");
  return true;
}

} // namespace

bool scan_command_substitution(scanner *s) {
  if (!check_depth(s))
    return false;
  parser inner = {{s->at, s->end, s->failure, s->depth + 1}, nullptr, s->at, s->at, 0};
  if (!parse_list(&inner, nullptr, true))
    return false;
  s->at = inner.s.at + 1;
  return true;
}

bool check_commands(const char *text, size_t length, scanner *outer) {
  if (!check_depth(outer))
    return false;
  parser inner = {{text, text + length, outer->failure, outer->depth + 1}, nullptr, text, text, 0};
  return parse_list(&inner, nullptr, false);
}

list *parse_line(const char *text, size_t length, parse_failure *failure) {
  parse_failure ignored;
  scanner start = {text, text + length, failure != nullptr ? failure : &ignored, 0};
  if (const void *nul = length > 0 ? memchr(text, '\0', length) : nullptr) {
    start.at = static_cast<const char *>(nul);
    syntax_error(&start, PARSE_NUL_BYTE, "NUL byte in line");
    start.failure->line = newlines_in(text, start.failure->at);
    return nullptr;
  }
  auto write = [&start](builder *out, list *and_ors) {
    parser p = {start, out, start.at, start.at, 0};
    return parse_list(&p, and_ors, false);
  };
  bool out_of_memory;
  list *tree = build_tree(length, write, &out_of_memory);
  if (out_of_memory)
    syntax_error(&start, PARSE_NO_MEMORY, "out of memory");
  // A failure in a backquoted substitution is found in an unescaped copy of its text.
  const char *at = start.failure->at;
  if (tree == nullptr)
    start.failure->line = at >= text && at <= text + length ? newlines_in(text, at) : 0;
  return tree;
}
