// The builtins of job control: jobs, fg, bg, and kill, which also signals processes by number.
// Each takes argv as a builtin does (see builtins.h) and returns its status.
#pragma once

// jobs [-p] [%N...]: "[N]±  Running|Stopped|Done  COMMAND" for each job, or its group with -p.
int jobs_builtin(char **argv);

// fg [%N]: continues the job (the current one without %N) in the foreground.
int fg_builtin(char **argv);

// bg [%N]: continues the stopped job in the background: "[1]+ sleep 30 &".
int bg_builtin(char **argv);

// kill [-s SIGNAL | -n NUMBER | -SIGNAL] PID|%N...; kill -l [NUMBER|SIGNAL].
int kill_builtin(char **argv);
