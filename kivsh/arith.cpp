// A recursive-descent evaluator over the expression's text: each level of C's precedence is a
// loop over the operator table, and the branches && || and ?: do not take are parsed without
// being evaluated, so that they neither assign nor divide by zero. Sums, products and shifts wrap
// around as the machine's integers do.
#include "arith.h"

#include <errno.h>
#include <stdlib.h>

#include <string>

#include "error.h"
#include "options.h"
#include "shell.h"
#include "vars.h"

namespace {

enum operation : unsigned char {
  MULTIPLY,
  DIVIDE,
  REMAINDER,
  ADD,
  SUBTRACT,
  SHIFT_LEFT,
  SHIFT_RIGHT,
  BIT_AND,
  BIT_XOR,
  BIT_OR, // the ones above also have an assignment form, OP=
  LESS,
  LESS_EQUAL,
  GREATER,
  GREATER_EQUAL,
  EQUAL,
  NOT_EQUAL,
  AND,
  OR,
};

struct binary_operator {
  std::string_view text;
  int precedence; // C's: the higher binds tighter
  operation kind;
};

// Two-character operators first, so that the longest one at a position is found first.
constexpr binary_operator kBinaryOperators[] = {
    {"<<", 9, SHIFT_LEFT}, {">>", 9, SHIFT_RIGHT}, {"<=", 8, LESS_EQUAL}, {">=", 8, GREATER_EQUAL},
    {"==", 7, EQUAL},      {"!=", 7, NOT_EQUAL},   {"&&", 3, AND},        {"||", 2, OR},
    {"*", 11, MULTIPLY},   {"/", 11, DIVIDE},      {"%", 11, REMAINDER},  {"+", 10, ADD},
    {"-", 10, SUBTRACT},   {"<", 8, LESS},         {">", 8, GREATER},     {"&", 6, BIT_AND},
    {"^", 5, BIT_XOR},     {"|", 4, BIT_OR},
};

struct parser {
  const char *at;
  const std::string *text; // the whole expression, for error reports
  bool failed;
};

// Reports the failure `why` once; the parse then runs out at the end of the text.
void fail(parser *p, const char *why) {
  if (!p->failed)
    report_error("arithmetic expression: %s: \"%s\"", why, p->text->c_str());
  p->failed = true;
  p->at = p->text->c_str() + p->text->size();
}

void skip_blanks(parser *p) {
  while (*p->at == ' ' || *p->at == '\t' || *p->at == '\n')
    p->at++;
}

bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The binary operator at p->at, or null.
const binary_operator *binary_at(const parser *p) {
  for (const binary_operator &o : kBinaryOperators)
    if (p->at[0] == o.text[0] && (o.text.size() == 1 || p->at[1] == o.text[1]))
      return &o;
  return nullptr;
}

// Whether `o` at p->at is the first part of an assignment operator OP=.
bool is_assignment_form(const parser *p, const binary_operator *o) {
  return o->kind <= BIT_OR && p->at[o->text.size()] == '=';
}

// The value of the variable `name` as an integer constant: 0 when unset or blank; false after
// reporting a value that is not one, or that it is unset under nounset (set -u).
bool variable_value(parser *p, const std::string &name, int64_t *value) {
  // LINENO is the line being run, as its expansion is, whatever it was set to.
  if (name == "LINENO") {
    *value = shell.line;
    return true;
  }
  const std::string *text = var_find(name);
  *value = 0;
  if (text == nullptr && option_on(OPTION_NOUNSET)) {
    if (!p->failed)
      report_error("%s: parameter not set", name.c_str());
    p->failed = true;
    p->at = p->text->c_str() + p->text->size();
    return false;
  }
  if (text == nullptr || text->find_first_not_of(" \t\n") == std::string::npos)
    return true;
  const char *start = text->c_str(), *end;
  errno = 0;
  long long number = strtoll(start, const_cast<char **>(&end), 0);
  while (*end == ' ' || *end == '\t' || *end == '\n')
    end++;
  if (errno != 0 || end == start || *end != '\0') {
    if (!p->failed)
      report_error("Illegal number: %s", text->c_str());
    p->failed = true;
    p->at = p->text->c_str() + p->text->size();
    return false;
  }
  *value = number;
  return true;
}

// `left` `kind` `right`; a division by zero fails when `evaluate`, and gives 0 when not.
int64_t apply(parser *p, operation kind, int64_t left, int64_t right, bool evaluate) {
  uint64_t l = static_cast<uint64_t>(left), r = static_cast<uint64_t>(right);
  switch (kind) {
  case MULTIPLY:
    return static_cast<int64_t>(l * r);
  case DIVIDE:
  case REMAINDER:
    if (right == 0) {
      if (evaluate)
        fail(p, "division by zero");
      return 0;
    }
    // The one quotient that does not fit wraps around as the others do.
    if (right == -1)
      return kind == DIVIDE ? static_cast<int64_t>(0 - l) : 0;
    return kind == DIVIDE ? left / right : left % right;
  case ADD:
    return static_cast<int64_t>(l + r);
  case SUBTRACT:
    return static_cast<int64_t>(l - r);
  case SHIFT_LEFT:
    return static_cast<int64_t>(l << (r & 63));
  case SHIFT_RIGHT:
    return left >> (r & 63);
  case BIT_AND:
    return left & right;
  case BIT_XOR:
    return left ^ right;
  case BIT_OR:
    return left | right;
  case LESS:
    return left < right;
  case LESS_EQUAL:
    return left <= right;
  case GREATER:
    return left > right;
  case GREATER_EQUAL:
    return left >= right;
  case EQUAL:
    return left == right;
  case NOT_EQUAL:
    return left != right;
  case AND:
    return left != 0 && right != 0;
  case OR:
    return left != 0 || right != 0;
  }
  return 0;
}

int64_t assignment(parser *p, bool evaluate);

// A number, a variable, a parenthesised expression, or a unary operator before one of them.
int64_t unary(parser *p, bool evaluate) {
  skip_blanks(p);
  char c = *p->at;
  if (c == '+' || c == '-' || c == '~' || c == '!') {
    p->at++;
    uint64_t operand = static_cast<uint64_t>(unary(p, evaluate));
    return c == '+'   ? static_cast<int64_t>(operand)
           : c == '-' ? static_cast<int64_t>(0 - operand)
           : c == '~' ? static_cast<int64_t>(~operand)
                      : operand == 0;
  }
  if (c == '(') {
    p->at++;
    int64_t value = assignment(p, evaluate);
    skip_blanks(p);
    if (*p->at != ')')
      fail(p, "expecting ')'");
    else
      p->at++;
    return value;
  }
  if (is_digit(c)) {
    char *end;
    long long number = strtoll(p->at, &end, 0); // saturates, as sh's constants do
    p->at = end;
    return number;
  }
  if (is_name_start(c)) {
    const char *start = p->at;
    while (is_name_start(*p->at) || is_digit(*p->at))
      p->at++;
    int64_t value = 0;
    if (evaluate)
      variable_value(p, std::string(start, p->at), &value);
    return value;
  }
  fail(p, "expecting primary");
  return 0;
}

// The operators of precedence `lowest` and above, left to right.
int64_t binary(parser *p, int lowest, bool evaluate) {
  int64_t left = unary(p, evaluate);
  for (;;) {
    skip_blanks(p);
    const binary_operator *o = binary_at(p);
    if (o == nullptr || o->precedence < lowest || is_assignment_form(p, o))
      return left;
    p->at += o->text.size();
    bool right_evaluated =
        evaluate && !(o->kind == AND && left == 0) && !(o->kind == OR && left != 0);
    int64_t right = binary(p, o->precedence + 1, right_evaluated);
    left = apply(p, o->kind, left, right, right_evaluated);
  }
}

// COND ? THEN : ELSE, right to left; only the branch taken is evaluated.
int64_t conditional(parser *p, bool evaluate) {
  int64_t condition = binary(p, 2, evaluate);
  skip_blanks(p);
  if (*p->at != '?')
    return condition;
  p->at++;
  int64_t then = assignment(p, evaluate && condition != 0);
  skip_blanks(p);
  if (*p->at != ':') {
    fail(p, "expecting ':'");
    return 0;
  }
  p->at++;
  int64_t otherwise = conditional(p, evaluate && condition == 0);
  return condition != 0 ? then : otherwise;
}

// NAME = VALUE or NAME OP= VALUE, right to left, or a conditional expression.
int64_t assignment(parser *p, bool evaluate) {
  skip_blanks(p);
  const char *start = p->at;
  if (is_name_start(*start)) {
    const char *end = start;
    while (is_name_start(*end) || is_digit(*end))
      end++;
    p->at = end;
    skip_blanks(p);
    const binary_operator *o = binary_at(p);
    bool plain = *p->at == '=' && p->at[1] != '=';
    if (plain || (o != nullptr && is_assignment_form(p, o))) {
      p->at += plain ? 1 : o->text.size() + 1;
      std::string name(start, end);
      int64_t value = assignment(p, evaluate);
      int64_t old = 0;
      if (!plain && evaluate && variable_value(p, name, &old))
        value = apply(p, o->kind, old, value, evaluate);
      if (evaluate && !p->failed)
        var_set(name, std::to_string(value));
      return value;
    }
    p->at = start;
  }
  return conditional(p, evaluate);
}

} // namespace

bool arith_evaluate(std::string_view text, int64_t *value) {
  std::string expression(text);
  parser p = {expression.c_str(), &expression, false};
  *value = assignment(&p, true);
  skip_blanks(&p);
  if (!p.failed && *p.at != '\0')
    fail(&p, "expecting EOF");
  return !p.failed;
}
