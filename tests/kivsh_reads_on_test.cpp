#include <gtest/gtest.h>

#include <string>

#include "input/reads_on.h"

namespace {

// The lines after which the script reader may take the next lines out of a shared pipe with the
// current one: only those that can neither start a process reading standard input nor end the
// shell, which would leave the rest to whoever reads next.
TEST(KivshReadsOn, OnlyAfterLinesThatNeitherReadInputNorEndTheShell) {
  const struct {
    std::string line;
    bool reads_on;
  } cases[] = {
      {"", true},
      {"   # a comment", true},
      {"cd /tmp", true},
      {"pwd", true},
      {": x", true},
      {"true", true},
      {"false", true},
      {"echo \"$HOME\" *", true},
      {"export A=1 B", true},
      {"unset A", true},
      {"x=1 y=$z", true},
      {"x=1 echo a#b", true},
      {"cd . #1; cat", true},
      {"1x=2", false},
      {"=x", false},
      {"if true", false},
      {"{ cat; }", false},
      {"{ :; }", false},
      {"(cd /)", false},
      {"for i in a; do cat; done", false},
      {"f() { cat; }", true},
      {"cat # echo", false},
      {"echo\tx\t", true},
      {"echocat", false},
      {"cat", false},
      {"exit", false},
      {"wait", false},
      {"x=1 cat", false},
      {"$cmd", false},
      {"'echo' a", false},
      {"echo a | cat", false},
      {"echo a && cat", false},
      {"echo a; echo b", false},
      {"echo a &", false},
      {"echo a > out", false},
      {"echo a 0<&3", false},
      {"echo $(cat)", false},
      {"x=`cat`", false},
      {"echo \"$(cat)\"", false},
      {"echo 'unterminated", false},
      {std::string("echo a\0b", 8), false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(shell_reads_on(c.line.c_str(), c.line.size()), c.reads_on) << c.line;
}

} // namespace
