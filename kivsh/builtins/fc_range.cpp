#include "builtins/fc_range.h"

#include <string.h>

namespace {

// A listing without operands shows this many entries.
const long kListed = 16;

// Whether `text` is a number fc reads as one: digits, or '-' and digits for an offset.
bool is_number(const char *text) {
  const char *digits = text[0] == '-' ? text + 1 : text;
  return *digits != '\0' && strspn(digits, "0123456789") == strlen(digits);
}

// The decimal digits at `digits`, held at `most` when they are more.
long saturated(const char *digits, long most) {
  long n = 0;
  for (const char *c = digits; *c != '\0' && n <= most; c++)
    n = n * 10 + (*c - '0');
  return n < most ? n : most;
}

// The index `operand` names among the entries 0 to `newest` (the one before fc), into *index:
// a number may name an index outside them. False when no entry begins with a text operand.
bool index_of(const fc_history &history, long newest, const char *operand, long *index) {
  long beyond = newest + 2; // further than any index a number needs to name
  if (is_number(operand) && operand[0] == '-') {
    *index = newest + 1 - saturated(operand + 1, beyond);
    return true;
  }
  if (is_number(operand)) {
    *index = saturated(operand, history.first_number + beyond) - history.first_number;
    return true;
  }
  size_t length = strlen(operand);
  for (*index = newest; *index >= 0; --*index)
    if (strncmp(history.texts[*index], operand, length) == 0)
      return true;
  return false;
}

} // namespace

fc_failure fc_resolve(const fc_history &history, fc_use use, const char *first, const char *last,
                      fc_range *range) {
  long newest = static_cast<long>(history.texts.size()) - 1 - history.newest_is_fc;
  if (newest < 0)
    return fc_failure::nothing;
  long from = use == fc_use::list ? newest + 1 - kListed : newest, to = newest;
  if (first != nullptr && !index_of(history, newest, first, &from))
    return fc_failure::not_found;
  if (use != fc_use::list && first != nullptr)
    to = from;
  if (last != nullptr && !index_of(history, newest, last, &to))
    return fc_failure::not_found;
  if (use == fc_use::rerun && (from < 0 || from > newest))
    return fc_failure::out_of_range;
  auto held = [newest](long index) {
    return static_cast<size_t>(index < 0 ? 0 : index > newest ? newest : index);
  };
  *range = {held(from), held(to)};
  return fc_failure::none;
}
