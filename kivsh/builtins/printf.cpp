// printf: POSIX's formats, escapes and %b, the format reused while arguments remain.
#include <ctype.h>
#include <errno.h>
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "builtins/common.h"
#include "builtins/entries.h"
#include "error.h"

namespace {

// The arguments still to be used, and whether one was bad.
struct arguments {
  char **next;
  bool used = false; // the format took at least one
  bool failed = false;
  const char *take() {
    if (*next == nullptr)
      return nullptr;
    used = true;
    return *next++;
  }
};

int octal_digit(char c) {
  return c >= '0' && c <= '7' ? c - '0' : -1;
}

// Appends the escape at *c (just after its backslash), moving *c past it: \\ \a \b \f \n \r \t
// \v, and octal with up to three digits, after a 0 (`in_b`, %b's) or not (the format's). False
// at %b's \c, which ends all output.
bool append_escape(const char **c, bool in_b, std::string *out) {
  static const char kNamed[] = "\\\\a\ab\bf\fn\nr\rt\tv\v\"\"";
  char e = **c;
  if (in_b && e == 'c')
    return false;
  const char *named = e != '\0' ? strchr(kNamed, e) : nullptr;
  if (named != nullptr && (named - kNamed) % 2 == 0) {
    out->push_back(named[1]);
    ++*c;
  } else if (octal_digit(e) >= 0) {
    if (in_b && e == '0')
      ++*c;
    int value = 0;
    for (int n = 0; n < 3 && octal_digit(**c) >= 0; n++, ++*c)
      value = value * 8 + octal_digit(**c);
    out->push_back(static_cast<char>(value));
  } else {
    out->push_back('\\');
  }
  return true;
}

// The numeric argument `text` (decimal, 0 octal, 0x hex, or 'c for c's code); 0 for none. A bad
// one is reported, using as much of it as is a number.
intmax_t number(const char *text, arguments *args) {
  if (text == nullptr)
    return 0;
  if (text[0] == '\'' || text[0] == '"')
    return static_cast<unsigned char>(text[1]);
  char *end;
  errno = 0;
  intmax_t n = strtoimax(text, &end, 0);
  if (errno == ERANGE) {
    report_error("printf: %s: %s", text, strerror(ERANGE));
    args->failed = true;
  } else if (end == text || *end != '\0') {
    report_error("printf: %s: invalid number", text);
    args->failed = true;
  }
  return n;
}

double real(const char *text, arguments *args) {
  if (text == nullptr)
    return 0;
  if (text[0] == '\'' || text[0] == '"')
    return static_cast<unsigned char>(text[1]);
  char *end;
  double d = strtod(text, &end);
  if (end == text || *end != '\0') {
    report_error("printf: %s: invalid number", text);
    args->failed = true;
  }
  return d;
}

// Appends what snprintf makes of `directive` (a conversion with its flags, width and precision) and
// one value.
template <typename T>
void append_formatted(std::string *out, const std::string &directive, T value) {
  char small[128];
  int length = snprintf(small, sizeof small, directive.c_str(), value);
  if (length < 0)
    return;
  if (static_cast<size_t>(length) < sizeof small) {
    out->append(small, length);
    return;
  }
  std::string big(length + 1, '\0');
  snprintf(&big[0], big.size(), directive.c_str(), value);
  out->append(big, 0, length);
}

// The result of one pass over the format.
enum class pass { done, stop, failed };

// Appends one pass of `format` over the arguments it takes.
pass format_once(const char *format, arguments *args, std::string *out) {
  for (const char *c = format; *c != '\0';) {
    if (*c == '\\') {
      ++c;
      append_escape(&c, false, out);
      continue;
    }
    if (*c != '%') {
      out->push_back(*c++);
      continue;
    }
    const char *start = c++;
    if (*c == '%') {
      out->push_back('%');
      c++;
      continue;
    }
    std::string directive = "%";
    for (; *c != '\0' && strchr("-+ #0", *c) != nullptr; c++)
      directive.push_back(*c);
    for (int part = 0; part < 2; part++) {
      if (*c == '*') {
        directive += std::to_string(static_cast<int>(number(args->take(), args)));
        c++;
      } else {
        for (; isdigit(static_cast<unsigned char>(*c)); c++)
          directive.push_back(*c);
      }
      if (part == 1 || *c != '.')
        break;
      directive.push_back(*c++);
    }
    char conversion = *c;
    if (conversion == '\0' || strchr("diouxXcsbeEfFgGaA", conversion) == nullptr) {
      report_error("printf: %.*s: invalid directive", static_cast<int>(c - start + 1), start);
      return pass::failed;
    }
    c++;
    const char *arg = strchr("diouxX", conversion) != nullptr ? nullptr : args->take();
    switch (conversion) {
    case 'd':
    case 'i':
      append_formatted(out, directive + "jd", number(args->take(), args));
      break;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      append_formatted(out, directive + "j" + conversion,
                       static_cast<uintmax_t>(number(args->take(), args)));
      break;
    case 'c':
      if (arg != nullptr && arg[0] != '\0')
        append_formatted(out, directive + "c", arg[0]);
      else
        append_formatted(out, directive + "s", "");
      break;
    case 's':
      if (directive.size() == 1)
        out->append(arg != nullptr ? arg : "");
      else
        append_formatted(out, directive + "s", arg != nullptr ? arg : "");
      break;
    case 'b': {
      std::string expanded;
      bool more = true;
      for (const char *b = arg != nullptr ? arg : ""; *b != '\0' && more;) {
        if (*b != '\\' || b[1] == '\0') {
          expanded.push_back(*b++);
        } else {
          ++b;
          more = append_escape(&b, true, &expanded);
        }
      }
      if (directive.size() == 1)
        out->append(expanded);
      else
        append_formatted(out, directive + "s", expanded.c_str());
      if (!more)
        return pass::stop;
      break;
    }
    default:
      append_formatted(out, directive + conversion, real(arg, args));
    }
  }
  return pass::done;
}

} // namespace

int printf_builtin(char **argv) {
  char **arg = argv + 1;
  if (*arg != nullptr && strcmp(*arg, "--") == 0)
    arg++;
  if (*arg == nullptr) {
    report_error("printf: usage: printf FORMAT [ARGUMENT...]");
    return 2;
  }
  const char *format = *arg++;
  arguments args{arg};
  std::string out;
  pass result;
  do {
    args.used = false;
    result = format_once(format, &args, &out);
  } while (result == pass::done && args.used && *args.next != nullptr);
  bool written = builtin_print("printf", out);
  return result == pass::failed || args.failed || !written ? 1 : 0;
}
