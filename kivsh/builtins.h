// kivsh's builtins: cd, pwd, exit, export, unset, :, true, false, echo, wait, and the job
// builtins jobs, fg, bg and kill (job_builtins.h).
#pragma once

// A builtin's entry: argv[0] is its name; argv ends with a null. Returns the exit status; reports
// errors on standard error as "kivsh: NAME: why".
using builtin = int (*)(char **argv);

// The builtin named `name`, or null.
builtin find_builtin(const char *name);

// Whether `name` is a POSIX special builtin (:, exit, export, unset): assignments before it stay.
bool is_special_builtin(const char *name);

// The names of the builtins, ending with a null, for completion.
extern const char *const builtin_names[];

// Sets PWD to the current folder unless it names it already, as the shell starts.
void builtins_start();
