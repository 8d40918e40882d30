// test follows POSIX's rules by the number of arguments where they decide (a binary primary in the
// middle of three, a leading ! or a pair of parentheses around three or four), and otherwise reads
// the arguments as an expression with -o below -a below ! below a primary, as the XSI extension
// and dash have it. A unary operator is an operand when it is the last argument, or when a binary
// operator follows it (as in `test -n = x`).
#include "test_builtin.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <string_view>

#include "error.h"

namespace {

// The arguments being read and what reading them found.
struct reading {
  const char *name; // test or [, for errors
  char **at;
  char **end;
  bool failed;
};

void fail(reading *r, const char *why, const char *word) {
  if (!r->failed) {
    if (word != nullptr)
      report_error("%s: %s: %s", r->name, word, why);
    else
      report_error("%s: %s", r->name, why);
  }
  r->failed = true;
  r->at = r->end;
}

// `text` as a decimal integer, blanks around it allowed; false after reporting anything else.
bool integer(reading *r, const char *text, intmax_t *value) {
  const char *digits = text;
  while (isspace(static_cast<unsigned char>(*digits)))
    digits++;
  if (*digits == '+' || *digits == '-')
    digits++;
  char *end = nullptr;
  errno = 0;
  if (isdigit(static_cast<unsigned char>(*digits)))
    *value = strtoimax(text, &end, 10);
  while (end != nullptr && isspace(static_cast<unsigned char>(*end)))
    end++;
  if (end == nullptr || *end != '\0' || errno != 0) {
    if (!r->failed)
      report_error("%s: Illegal number: %s", r->name, text);
    r->failed = true;
    r->at = r->end;
    return false;
  }
  return true;
}

bool file_type(const char *path, mode_t type) {
  struct stat file;
  return stat(path, &file) == 0 && (file.st_mode & S_IFMT) == type;
}

bool file_mode(const char *path, mode_t bits) {
  struct stat file;
  return stat(path, &file) == 0 && (file.st_mode & bits) != 0;
}

bool is_link(const char *path) {
  struct stat file;
  return lstat(path, &file) == 0 && S_ISLNK(file.st_mode);
}

bool accessible(const char *path, int how) {
  return faccessat(AT_FDCWD, path, how, AT_EACCESS) == 0;
}

// The unary primaries: -n and -z on strings, -t on a descriptor, the rest on files.
struct unary_primary {
  std::string_view name;
  bool (*holds)(reading *r, const char *operand);
};

constexpr unary_primary kUnary[] = {
    {"-b", [](reading *, const char *f) { return file_type(f, S_IFBLK); }},
    {"-c", [](reading *, const char *f) { return file_type(f, S_IFCHR); }},
    {"-d", [](reading *, const char *f) { return file_type(f, S_IFDIR); }},
    {"-e", [](reading *, const char *f) { return access(f, F_OK) == 0; }},
    {"-f", [](reading *, const char *f) { return file_type(f, S_IFREG); }},
    {"-g", [](reading *, const char *f) { return file_mode(f, S_ISGID); }},
    {"-h", [](reading *, const char *f) { return is_link(f); }},
    {"-k", [](reading *, const char *f) { return file_mode(f, S_ISVTX); }},
    {"-n", [](reading *, const char *s) { return *s != '\0'; }},
    {"-p", [](reading *, const char *f) { return file_type(f, S_IFIFO); }},
    {"-r", [](reading *, const char *f) { return accessible(f, R_OK); }},
    {"-s",
     [](reading *, const char *f) {
       struct stat file;
       return stat(f, &file) == 0 && file.st_size > 0;
     }},
    {"-t",
     [](reading *r, const char *fd) {
       intmax_t n;
       return integer(r, fd, &n) && n >= 0 && n <= INT32_MAX && isatty(static_cast<int>(n));
     }},
    {"-u", [](reading *, const char *f) { return file_mode(f, S_ISUID); }},
    {"-w", [](reading *, const char *f) { return accessible(f, W_OK); }},
    {"-x", [](reading *, const char *f) { return accessible(f, X_OK); }},
    {"-z", [](reading *, const char *s) { return *s == '\0'; }},
    {"-G",
     [](reading *, const char *f) {
       struct stat file;
       return stat(f, &file) == 0 && file.st_gid == getegid();
     }},
    {"-L", [](reading *, const char *f) { return is_link(f); }},
    {"-O",
     [](reading *, const char *f) {
       struct stat file;
       return stat(f, &file) == 0 && file.st_uid == geteuid();
     }},
    {"-S", [](reading *, const char *f) { return file_type(f, S_IFSOCK); }},
};

// How `left` and `right` compare as integers: <0, 0 or >0; 0 as well after reporting a failure.
int compare_integers(reading *r, const char *left, const char *right) {
  intmax_t a, b;
  if (!integer(r, left, &a) || !integer(r, right, &b))
    return 0;
  return a < b ? -1 : a > b;
}

// Whether file `a` was modified after `b`; a file that exists is newer than one that does not.
bool newer(const char *a, const char *b) {
  struct stat first, second;
  if (stat(a, &first) != 0)
    return false;
  if (stat(b, &second) != 0)
    return true;
  if (first.st_mtim.tv_sec != second.st_mtim.tv_sec)
    return first.st_mtim.tv_sec > second.st_mtim.tv_sec;
  return first.st_mtim.tv_nsec > second.st_mtim.tv_nsec;
}

// The binary primaries; -a and -o join expressions and are not among them.
struct binary_primary {
  std::string_view name;
  bool (*holds)(reading *r, const char *left, const char *right);
};

constexpr binary_primary kBinary[] = {
    {"=", [](reading *, const char *a, const char *b) { return strcmp(a, b) == 0; }},
    {"!=", [](reading *, const char *a, const char *b) { return strcmp(a, b) != 0; }},
    {"<", [](reading *, const char *a, const char *b) { return strcoll(a, b) < 0; }},
    {">", [](reading *, const char *a, const char *b) { return strcoll(a, b) > 0; }},
    {"-eq",
     [](reading *r, const char *a, const char *b) { return compare_integers(r, a, b) == 0; }},
    {"-ne",
     [](reading *r, const char *a, const char *b) { return compare_integers(r, a, b) != 0; }},
    {"-gt", [](reading *r, const char *a, const char *b) { return compare_integers(r, a, b) > 0; }},
    {"-ge",
     [](reading *r, const char *a, const char *b) { return compare_integers(r, a, b) >= 0; }},
    {"-lt", [](reading *r, const char *a, const char *b) { return compare_integers(r, a, b) < 0; }},
    {"-le",
     [](reading *r, const char *a, const char *b) { return compare_integers(r, a, b) <= 0; }},
    {"-nt", [](reading *, const char *a, const char *b) { return newer(a, b); }},
    {"-ot", [](reading *, const char *a, const char *b) { return newer(b, a); }},
    {"-ef",
     [](reading *, const char *a, const char *b) {
       struct stat first, second;
       return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
              first.st_ino == second.st_ino;
     }},
};

template <typename Primary, size_t N>
const Primary *named(const Primary (&table)[N], const char *word) {
  for (const Primary &p : table)
    if (p.name == word)
      return &p;
  return nullptr;
}

bool is(const char *word, const char *text) {
  return strcmp(word, text) == 0;
}

// The unary operator at r->at when it is one there: not the last argument, and not followed by a
// binary operator that is not itself the last word before a ")".
const unary_primary *unary_at(const reading *r) {
  const unary_primary *u = named(kUnary, r->at[0]);
  if (u == nullptr || r->at + 1 == r->end)
    return nullptr;
  if (named(kBinary, r->at[1]) != nullptr && (r->at + 2 == r->end || !is(r->at[2], ")")))
    return nullptr;
  return u;
}

bool or_expression(reading *r);

// ( EXPRESSION ), UNARY OPERAND, OPERAND BINARY OPERAND, or OPERAND; nothing at all is false.
bool primary(reading *r) {
  if (r->at == r->end)
    return false;
  if (is(r->at[0], "(")) {
    if (++r->at != r->end && is(r->at[0], ")")) {
      r->at++;
      return false;
    }
    bool holds = or_expression(r);
    if (r->at == r->end || !is(r->at[0], ")")) {
      fail(r, "closing paren expected", nullptr);
      return false;
    }
    r->at++;
    return holds;
  }
  if (const unary_primary *u = unary_at(r)) {
    r->at += 2;
    return u->holds(r, r->at[-1]);
  }
  const char *left = *r->at++;
  if (r->at != r->end) {
    if (const binary_primary *b = named(kBinary, r->at[0])) {
      if (r->at + 1 == r->end) {
        fail(r, "argument expected", r->at[0]);
        return false;
      }
      r->at += 2;
      return b->holds(r, left, r->at[-1]);
    }
  }
  return *left != '\0';
}

bool not_expression(reading *r) {
  if (r->at != r->end && is(r->at[0], "!")) {
    r->at++;
    return !not_expression(r);
  }
  return primary(r);
}

bool and_expression(reading *r) {
  bool holds = not_expression(r);
  while (r->at != r->end && is(r->at[0], "-a")) {
    r->at++;
    holds = not_expression(r) && holds;
  }
  return holds;
}

bool or_expression(reading *r) {
  bool holds = and_expression(r);
  while (r->at != r->end && is(r->at[0], "-o")) {
    r->at++;
    holds = and_expression(r) || holds;
  }
  return holds;
}

// Whether the `count` arguments at `args` hold, by POSIX's rules for three and four arguments
// first, then as an expression.
bool holds(reading *r, char **args, size_t count) {
  bool negated = false;
  for (;;) {
    const binary_primary *b = count == 3 ? named(kBinary, args[1]) : nullptr;
    if (b != nullptr)
      return b->holds(r, args[0], args[2]) != negated;
    if ((count == 3 || count == 4) && is(args[0], "(") && is(args[count - 1], ")")) {
      args++;
      count -= 2;
      break;
    }
    if ((count == 3 || count == 4) && is(args[0], "!")) {
      negated = !negated;
      args++;
      count--;
      continue;
    }
    break;
  }
  if (count == 0)
    return negated;
  r->at = args;
  r->end = args + count;
  bool result = or_expression(r);
  if (r->at != r->end)
    fail(r, "unexpected operator", r->at[-1]);
  return result != negated;
}

} // namespace

int test_builtin(char **argv) {
  size_t count = 0;
  while (argv[count + 1] != nullptr)
    count++;
  reading r = {argv[0], argv + 1, argv + 1 + count, false};
  if (is(argv[0], "[")) {
    if (count == 0 || !is(argv[count], "]")) {
      report_error("[: missing ]");
      return 2;
    }
    count--;
  }
  bool result = holds(&r, argv + 1, count);
  return r.failed ? 2 : result ? 0 : 1;
}
