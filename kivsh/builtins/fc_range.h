// Which entries of the history list fc's operands name: command numbers, offsets back from the
// command before fc, and the newest command that begins with a text.
#pragma once

#include <stddef.h>

#include <vector>

// The history list as fc reads it: its entries oldest first, the first of them numbered
// `first_number`. When `newest_is_fc`, the newest entry is the line running fc itself, which no
// operand names: -1 is the entry before it.
struct fc_history {
  std::vector<const char *> texts;
  long first_number;
  bool newest_is_fc;
};

// What fc does with the entries its operands name.
enum class fc_use { list, edit, rerun };

// Why the operands name no entry.
enum class fc_failure {
  none,
  nothing,     // the list holds no entry fc can name
  not_found,   // no entry begins with the text an operand gives
  out_of_range // a number names no entry of the list, for rerun, which takes one entry only
};

// The entries named, as indices of fc_history::texts, from `from` to `to` in that order: the
// range runs backwards when `to` is the older.
struct fc_range {
  size_t from, to;
};

// The range `first` and `last` name for `use` (null when not given; rerun takes no `last`).
// Without operands a listing takes the 16 entries before fc and the others the one before it;
// without `last`, a listing ends with the entry before fc and an edit takes `first` alone. A
// number outside the list stands for the list's nearest end, as a range's bound.
fc_failure fc_resolve(const fc_history &history, fc_use use, const char *first, const char *last,
                      fc_range *range);
