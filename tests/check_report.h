// Expected assertion reports of the list library's checks.
#pragma once

#include <gmock/gmock.h>
#include <string>

// The report line, newline included, that the check with condition `text` inside `function` of
// src/list.cpp gives: "prog: src/list.cpp:LINE: function: Assertion `text' failed.". The line is
// that of the check in the source, so the expectation follows the code as it moves.
std::string check_report(const std::string &function, const std::string &text);

// Matches a dying process's standard error that holds that whole report line.
inline testing::Matcher<const std::string &> ReportsCheck(const std::string &function,
                                                          const std::string &text) {
  return testing::HasSubstr(check_report(function, text));
}
