// kivsh's one way to report an error on standard error: "kivsh: what: why" at a terminal and
// before a script's first line runs; while a script runs, "NAME: LINE: what: why", with NAME the
// script's $0 and LINE the number of its line being run, as sh names them; in a file `.` runs,
// "NAME: LINE: FILE: what: why", LINE counting the file's lines, as dash has it.
#pragma once

// Reports the printf-style message (what failed and why: "cd: /x: No such file or directory")
// behind that prefix, with a newline, in one write.
void report_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
