// Arithmetic expansion's evaluator: C's integer operators on signed 64-bit numbers, with shell
// variables read and assigned by name.
#pragma once

#include <stdint.h>

#include <string_view>

// Evaluates `text`, an expression already expanded as in double quotes, into *value. A variable
// holding no integer constant, an expression that does not parse, or a division by zero is
// reported on standard error (the text is quoted whole, as sh does) and gives false.
bool arith_evaluate(std::string_view text, int64_t *value);
