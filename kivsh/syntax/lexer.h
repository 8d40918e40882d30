// kivsh's lexer: where the words and operators of a command line begin and end. A word keeps its
// text as written; the lexer only finds its end, checking its quotes and substitutions on the way.
#pragma once

#include <stddef.h>
#include <string.h>

#include "syntax/parse_failure.h"
#include "syntax/tree_block.h"

// A position in a text being parsed. The text holds no NUL byte.
struct scanner {
  const char *at;
  const char *end;
  parse_failure *failure; // not null
  int depth;              // how many command substitutions enclose this text
  int nesting;            // how many compound commands and substitutions enclose it
  // Where scan_word notes the ends of the word's command substitutions when a tree is built (see
  // substitution_ends in syntax/tree.h): the offsets, one after the other, and how many.
  builder *marks = nullptr;
  const char *word = nullptr; // the start of the word being scanned
  unsigned ends = 0;
};

// Records the syntax error, its kind and its message (printf-style), at s->at in s->failure;
// returns false, for `return syntax_error(...)`.
bool syntax_error(scanner *s, parse_error code, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// The byte at `at`, or NUL at the end of the text.
inline char peek(const scanner *s, size_t ahead = 0) {
  return s->at + ahead < s->end ? s->at[ahead] : '\0';
}

// What an unquoted byte means to a word.
enum char_class : unsigned char {
  PLAIN,    // part of the word
  WORD_END, // blank, newline, operator character, or NUL (peek's end of the text)
  SPECIAL,  // \ ' " ` $: quoting or a substitution begins
};

struct char_classes {
  char_class of[256];
};

extern const char_classes kCharClasses;

inline char_class class_of(char c) {
  return kCharClasses.of[static_cast<unsigned char>(c)];
}

// Whether `c` ends a word when unquoted: a blank, a newline, an operator character or the end.
inline bool ends_word(char c) {
  return class_of(c) == WORD_END;
}

// Whether `c` may begin (`first`) or continue a variable name.
inline bool is_name_char(char c, bool first) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         (!first && c >= '0' && c <= '9');
}

// Moves past blanks and line continuations (backslash-newline).
inline void skip_blanks(scanner *s) {
  for (;;) {
    char c = peek(s);
    if (c == ' ' || c == '\t')
      s->at++;
    else if (c == '\\' && peek(s, 1) == '\n')
      s->at += 2;
    else
      return;
  }
}

// Moves past a comment, when one begins at s->at, to the newline that ends it.
inline void skip_comment(scanner *s) {
  if (peek(s) != '#')
    return;
  const void *newline = memchr(s->at, '\n', s->end - s->at);
  s->at = newline != nullptr ? static_cast<const char *>(newline) : s->end;
}

// The operator at s->at for "near unexpected token" reports: "newline" at a newline or the end.
const char *token_name(const scanner *s);

// Moves past the word that begins at s->at (which does not end a word), noting the ends of its
// command substitutions in s->marks when it is set. False on a syntax error.
bool scan_word(scanner *s);

// The parser's part in lexing: checks the commands of the command substitution whose text begins
// at s->at and moves s->at past its closing ')'.
bool scan_command_substitution(scanner *s);

// Moves past the parameter expansion ${...} at s->at (on its $), `quoted` when it is in double
// quotes, where a ' in its word quotes nothing.
bool scan_braced_parameter(scanner *s, bool quoted);

// Moves past the arithmetic expansion whose expression begins at s->at (after its "$((") and the
// "))" that closes it; parentheses inside pair up, substitutions inside are checked.
bool scan_arithmetic(scanner *s);

// The ) or ` that closes the substitution beginning at `at` in [at, end) ($(...), `...`, or the
// first ) of the )) of $((...)), for text the parser did not note (substitution_ends in
// syntax/tree.h); null when it does not close.
const char *substitution_close(const char *at, const char *end);

// Checks that `text` (length bytes, no NUL) parses as commands: a substitution's inner text.
bool check_commands(const char *text, size_t length, scanner *outer);
