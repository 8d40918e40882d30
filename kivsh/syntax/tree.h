/* kivsh's parse of a command line: a tree of plain records in one malloc block, which begins with
 * the `struct list` of the line's and-or lists and which one free releases. Parsing is syntax only:
 * every word is kept as written (quotes, backslashes, $ and backquotes in it), to be expanded when
 * its command runs. A line with no commands (blank, or a comment) is an empty list. */
#ifndef KIVSH_SYNTAX_TREE_H
#define KIVSH_SYNTAX_TREE_H

#include <stdbool.h>

#include "list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A word as written, e.g. "$HOME/x", 'a b' or a"$(pwd)"b; assignments are words too (NAME=value).
 */
struct word {
  struct list_elem elem;
  char *text; /* NUL-terminated, inside the block */
};

enum redirection_kind {
  REDIRECT_INPUT,      /* [n]<word   */
  REDIRECT_OUTPUT,     /* [n]>word   */
  REDIRECT_APPEND,     /* [n]>>word  */
  REDIRECT_CLOBBER,    /* [n]>|word  */
  REDIRECT_DUP_INPUT,  /* [n]<&word: word expands to a descriptor number or - (close) */
  REDIRECT_DUP_OUTPUT, /* [n]>&word: likewise */
};

struct redirection {
  struct list_elem elem;
  int fd; /* the n, or its default: 0 for the input kinds, 1 for the output kinds */
  enum redirection_kind kind;
  char *target; /* the word after the operator, as written */
};

/* A simple command. Any of the three lists may be empty, but not all of them. */
struct command {
  struct list_elem elem;
  struct list assignments;  /* of word, NAME=value, the ones before the command name */
  struct list words;        /* of word: the command name and its arguments */
  struct list redirections; /* of redirection, in the order written (applied left to right) */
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

#ifdef __cplusplus
}
#endif

#endif
