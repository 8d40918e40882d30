// kivsh's parser: the text of a command line into the tree of syntax/tree.h.
#pragma once

#include <stddef.h>

#include "syntax/parse_failure.h"
#include "syntax/tree.h"

// Whether the `length` bytes at `line`, joined to a text that failed with PARSE_OPEN_COMPOUND
// (which leaves no quote open), could end what is open: they hold fi, done, esac or } as a word,
// or a ), or end in a backslash that joins the next line. When they do not, the text is surely
// still unfinished and need not be parsed again.
bool parse_line_may_close(const char *line, size_t length);

// Whether the `length` bytes at `line`, joined as for parse_line_may_close, could leave open what
// the next line continues apart from the compound command: they hold a quote or <<. When they do
// not, the next line goes on with the command outside quotes.
bool parse_line_may_open(const char *line, size_t length);

// What the parser asks of the rest of the shell: the value of the alias a word names (its length
// in *value_length), null for none; the parser reads an alias's value in place of the word where a
// command name is read. Null: none.
struct parse_hooks {
  const char *(*alias_value)(const char *name, size_t length, size_t *value_length);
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
