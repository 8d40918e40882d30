// kivsh's parser: the text of a command line into the tree of syntax/tree.h.
#pragma once

#include <stddef.h>

#include "syntax/tree.h"

// What kind of failure a parse met.
enum parse_error {
  PARSE_UNSUPPORTED,        // shell language kivsh does not run (reserved words, subshells...)
  PARSE_UNEXPECTED,         // an operator where none can be, or the end after one that needs more
  PARSE_UNTERMINATED,       // a quote or substitution still open at the end of the text
  PARSE_TRAILING_BACKSLASH, // the text ends in a backslash, which would join the next line
  PARSE_UNFINISHED,         // the text ends after |, && or ||, or in a here-document's body
  PARSE_OPEN_COMPOUND,      // the text ends inside a compound command
  PARSE_BAD_SUBSTITUTION,   // ${...} that names no parameter
  PARSE_OUT_OF_RANGE,       // a descriptor number too big, substitutions nested too deeply
  PARSE_NUL_BYTE,           // a NUL byte in the text
  PARSE_NO_MEMORY,
};

// Why a line did not parse: its kind, the text after "kivsh: syntax error: ", such as
// "unterminated quote" or "here-documents are not supported", and on which line of the text
// (0 for the first) the parser found it.
struct parse_failure {
  parse_error code;
  char message[192];
  size_t line;
  const char *at; // where in the text, for `line`
};

// Whether the text ended where more was to come, so that a further line may complete it: an
// open quote, substitution or compound command, a trailing backslash, a trailing |, && or ||.
inline bool parse_unfinished(const parse_failure &failure) {
  return failure.code == PARSE_UNTERMINATED || failure.code == PARSE_TRAILING_BACKSLASH ||
         failure.code == PARSE_UNFINISHED || failure.code == PARSE_OPEN_COMPOUND;
}

// Whether the `length` bytes at `line`, joined to a text that failed with PARSE_OPEN_COMPOUND
// (which leaves no quote open), could end what is open: they hold fi, done, esac or } as a word,
// or a ), or end in a backslash that joins the next line. When they do not, the text is surely
// still unfinished and need not be parsed again.
bool parse_line_may_close(const char *line, size_t length);

// What the parser asks of the rest of the shell: whether a command name (quotes removed, the
// `length` bytes at `name`) is one kivsh refuses, a builtin it lacks, to be refused as unsupported
// wherever it is written in command position, in command substitutions too. Null refuses none.
struct parse_hooks {
  bool (*refused_name)(const char *name, size_t length);
};
extern parse_hooks parsing_hooks;

// Parses `text` (the `length` bytes at it; a NUL among them is an error) as a list of commands.
// Newlines separate commands as ; does. Returns one malloc block that begins with the `list` of
// and_or records; or null with the reason in *failure when `failure` is not null.
list *parse_line(const char *text, size_t length, parse_failure *failure);

// As parse_line, for the text the input ends with: a here-document whose delimiter never comes
// ends with the text, as sh reads it.
list *parse_last_text(const char *text, size_t length, parse_failure *failure);

// A copy of `tree`, a result of parse_line, in a block of its own that one free releases: for a
// second reader of the same line (a plugin's parse), cheaper than parsing it again.
list *parse_copy(list *tree);
