// The job builtins, beside the job table: jobs, fg, bg, wait, and kill, which also signals
// processes by number. Each takes argv as a builtin does (see builtins.h) and returns its status.
#pragma once

// jobs [-lp] [%N...]: "[N]±  Running|Stopped|Done  COMMAND" for each job, with its
// processes' pids with -l, or only its group with -p.
int jobs_builtin(char **argv);

// fg [%N]: continues the job (the current one without %N) in the foreground.
int fg_builtin(char **argv);

// bg [%N]: continues the stopped job in the background: "[1]+ sleep 30 &".
int bg_builtin(char **argv);

// kill [-s SIGNAL | -n NUMBER | -SIGNAL] PID|%N...; kill -l [NUMBER|SIGNAL].
int kill_builtin(char **argv);

// wait [PID|%N...]: for the jobs or processes named, or every job; the last one's status.
int wait_builtin(char **argv);
