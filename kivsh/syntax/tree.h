/* kivsh's parse of a command line: a tree of plain records in one malloc block, which begins with
 * the `struct list` of the line's and-or lists and which one free releases. Parsing is syntax only:
 * every word is kept as written (quotes, backslashes, $ and backquotes in it), to be expanded when
 * its command runs. A line with no commands (blank, or a comment) is an empty list. */
#ifndef KIVSH_SYNTAX_TREE_H
#define KIVSH_SYNTAX_TREE_H

#include <limits.h>
#include <stdbool.h>
#include <stddef.h>

#include "list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A word as written, e.g. "$HOME/x", 'a b' or a"$(pwd)"b; assignments are words too (NAME=value).
 */
struct word {
  struct list_elem elem;
  char *text; /* NUL-terminated, inside the block, after the notes of substitution_ends */
};

enum redirection_kind {
  REDIRECT_INPUT,      /* [n]<word   */
  REDIRECT_OUTPUT,     /* [n]>word   */
  REDIRECT_APPEND,     /* [n]>>word  */
  REDIRECT_CLOBBER,    /* [n]>|word  */
  REDIRECT_DUP_INPUT,  /* [n]<&word: word expands to a descriptor number or - (close) */
  REDIRECT_DUP_OUTPUT, /* [n]>&word: likewise */
  REDIRECT_HERE, /* [n]<<word or [n]<<-word: `body`, expanded when no part of word is quoted */
};

struct redirection {
  struct list_elem elem;
  int fd; /* the n, or its default: 0 for the input kinds, 1 for the output kinds */
  enum redirection_kind kind;
  char *target; /* the word after the operator, as written, noted as a word's text is */
  char *body;   /* a here-document's lines, tabs stripped for <<-; null for the other kinds */
  bool literal; /* a here-document whose delimiter was quoted: its body is not expanded */
};

/* What a command record is. A compound command's parts are its clauses. */
enum command_kind {
  COMMAND_SIMPLE,   /* assignments, words and redirections */
  COMMAND_GROUP,    /* { list; }: one clause, its body */
  COMMAND_SUBSHELL, /* ( list ): one clause, its body */
  COMMAND_IF,       /* a clause per if and elif with its condition; else: a clause without one */
  COMMAND_WHILE,    /* one clause, its condition and body */
  COMMAND_UNTIL,    /* one clause, its condition and body */
  COMMAND_FOR,      /* `name`, the words to take in turn ("$@" without `in`), one clause */
  COMMAND_CASE,     /* the word matched in `words`, a clause per item */
  COMMAND_FUNCTION, /* NAME() compound-command: `name`, one clause whose body is that command */
};

/* A part of a compound command: a condition and the list it guards, a loop's condition and
 * body, or a case item's patterns and list. */
struct clause {
  struct list_elem elem;
  struct list patterns;  /* of word: a case item's */
  struct list condition; /* of and_or: if's, elif's, while's, until's; empty otherwise */
  struct list body;      /* of and_or */
  bool falls_through;    /* a case item ended by ;& */
};

/* A command. A simple one has at least one assignment, word or redirection; a compound one has
 * its clauses, and may have redirections written after it. */
struct command {
  struct list_elem elem;
  enum command_kind kind;
  struct list assignments;  /* of word, NAME=value, the ones before the command name */
  struct list words;        /* of word: the command name and its arguments; for's and case's */
  struct list redirections; /* of redirection, in the order written (applied left to right) */
  struct list clauses;      /* of clause */
  char *name;               /* for's variable, a function's name; null otherwise */
};

enum run_condition {
  RUN_ALWAYS,     /* the first pipeline of an and-or list */
  RUN_IF_SUCCESS, /* after && */
  RUN_IF_FAILURE, /* after || */
};

/* cmd1 | cmd2 | ..., with a leading ! when negated. */
struct pipeline {
  struct list_elem elem;
  enum run_condition condition;
  bool negated;
  struct list commands; /* of command, at least one */
  char *text;           /* the pipeline as written, blanks around it trimmed: for job notices */
};

/* pipeline && pipeline || ..., ended by ;, & or the end of the line. */
struct and_or {
  struct list_elem elem;
  bool background;       /* ended by & */
  unsigned line;         /* the line of the parsed text it begins on, 0 for the first */
  struct list pipelines; /* of pipeline, at least one */
  char *text;            /* the and-or list as written without its ; or &, trimmed */
};

/* Where the substitutions of `text`, a word's or a redirection target's, end: the offset in text of
 * the ) or ` that closes each $(...) and `...` and of the first ) of the )) that closes each
 * $((...)), in double quotes and arithmetic too but not inside a command substitution, in the
 * order they begin; how many in *count. The parser notes them in the block right before the text,
 * so that expansion finds them without scanning the commands again: the offsets, then their count
 * in one byte, or UCHAR_MAX after the count itself when it does not fit. */
static inline const unsigned *substitution_ends(const char *text, unsigned *count) {
  const unsigned *after = (const unsigned *)(text - 1);
  unsigned char noted = (unsigned char)text[-1];
  if (noted == 0) {
    *count = 0;
    return NULL;
  }
  if (noted < UCHAR_MAX) {
    *count = noted;
    return after - noted;
  }
  *count = after[-1];
  return after - 1 - *count;
}

#ifdef __cplusplus
}
#endif

#endif
