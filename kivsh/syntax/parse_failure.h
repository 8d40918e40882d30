// Why a text did not parse: what the parser and the lexer report, and what the readers ask of it.
#pragma once

#include <stddef.h>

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

// What the line after an unfinished text goes on with, as the parser left it.
enum line_continues {
  CONTINUES_COMMAND,      // the command, outside quotes
  CONTINUES_SINGLE_QUOTE, // a single-quoted stretch ('...' or $'...')
  CONTINUES_DOUBLE_QUOTE, // a double-quoted stretch
  CONTINUES_BODY,         // a here-document's body
};

// Why a line did not parse: its kind, the text after "kivsh: syntax error: ", such as
// "unterminated quote" or "here-documents are not supported", and on which line of the text
// (0 for the first) the parser found it.
struct parse_failure {
  parse_error code;
  char message[192];
  size_t line;
  const char *at; // where in the text, for `line`
  // For an unfinished text: what the next line continues; for CONTINUES_BODY, the delimiter
  // awaited and on which line of the text (0 for the first) its << stands.
  line_continues continues;
  char delimiter[128];
  size_t body_line;
  const char *body_at; // where in the text, for `body_line`
};

// Whether the text ended where more was to come, so that a further line may complete it: an
// open quote, substitution or compound command, a trailing backslash, a trailing |, && or ||.
inline bool parse_unfinished(const parse_failure &failure) {
  return failure.code == PARSE_UNTERMINATED || failure.code == PARSE_TRAILING_BACKSLASH ||
         failure.code == PARSE_UNFINISHED || failure.code == PARSE_OPEN_COMPOUND;
}
