// History expansion of a line typed at a terminal, as bash has it: `!` references to entries of
// the history list (an event, then words of it, then modifiers) and `^old^new` quick substitution
// are replaced before the line is parsed. A function of the line, the list and what earlier lines
// left behind, and of nothing else.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The history list as expansion reads it: the entries numbered `first` to `last`, oldest first
// (none when last < first).
struct history_events {
  long first = 1;
  long last = 0;
  std::function<std::string_view(long number)> text; // asked only for first <= number <= last
};

// What one line's expansion leaves for the next: the last substitution, which `:&` repeats and an
// empty old text stands for, and the text the last `!?string?` looked for, with the word of the
// entry it found that holds it (`%`).
struct history_memory {
  std::string old_text;
  std::string new_text;
  std::string searched;
  std::string found_word;
};

enum class expansion_result {
  unchanged,  // the line holds no reference and runs as it is
  expanded,   // its references are replaced: the line is shown, then runs
  print_only, // expanded, and `:p` asks for it to be shown and not run
  failed,     // a reference cannot be expanded: nothing of the line runs
};

struct history_expansion {
  expansion_result result = expansion_result::unchanged;
  std::string text; // the line, expanded; for `failed` the error, as "!foo: event not found"
};

// The quoted stretch a line begins in, left open by the lines of the command before it.
enum class open_quote { none, single, double_quoted };

// `line` with each history reference replaced from `events`; *memory is brought up to date.
// Begun inside `quote`, it expands nothing until a single quote closes, and as inside double
// quotes until a double quote does.
history_expansion expand_history(std::string_view line, const history_events &events,
                                 history_memory *memory, open_quote quote = open_quote::none);
