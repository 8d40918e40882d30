// The state of the shell as a whole: how it runs, what its last commands left, whether it is to
// end, and the hooks through which the steps that run commands reach the ones that read lines.
// main sets it up; the readers, the executor, expansion and the builtins read and update it.
#pragma once

#include <string>
#include <sys/types.h>

// What the executor calls at the moments the readers care about; each may be null.
struct shell_hooks {
  // Before a process is started that shares standard input with the shell: the reader leaves the
  // input right after the last line it read.
  void (*before_fork)();
  // Before a builtin runs that may read standard input: the reader leaves a pipe or socket right
  // after the last line it read; a file stays read ahead, as sh leaves it.
  void (*before_builtin)();
  // The next byte of standard input for a builtin, taken through the reader when it holds input
  // read ahead of it: 1 with the byte in *c, 0 at the end, -1 on a failure (errno says why); -2
  // when the builtin is to read standard input itself.
  int (*input_byte)(char *c);
  // fc took its own line, the newest entry, out of the history list, to run commands in its place.
  void (*history_dropped)();
  // A command fc runs in its line's place, offered to the plugins as a typed line is (they record
  // it, and may answer it), the history file then taking what they recorded. The status when a
  // plugin answered it; -1 when it is to run.
  int (*offer_command)(const char *text);
  // The command offered last ended with `status`: the history file takes its end.
  void (*command_ended)(int status);
};

// What stops the commands of lists on the way out to a loop or a function call, or, at a terminal,
// out of the whole line after an error that abandons it.
enum class unwinding : unsigned char { none, breaking, continuing, returning, abandoning };

struct shell_state {
  bool interactive;             // the lines come from a terminal: prompts, job control
  std::string name;             // $0: the script, the name given after -c text, or kivsh
  bool special_errors_kept;     // a special builtin runs under `command`: its errors do not end
                                // a script
  std::string option_letters;   // $-: as sh shows them
  int last_status;              // $?
  int last_substitution_status; // the last command substitution's; 0 before a command expands
  pid_t last_background;        // $!, 0 before the first background command
  long line;                    // the number of the script's line being run; 0 before the first
  const char *dot_file;         // the file `.` runs, as named, whose lines `line` then counts
  bool exit_requested;          // the shell ends once the line is done: `exit` ran in it, or a
                                // script met an error that ends it
  unwinding unwind;             // a break, continue, return or abandoned line on its way out
  int unwind_loops;             // the loops a break or continue has still to leave, itself included
  int returned;                 // the status a return on its way out gives its function call
  int loop_depth;               // the loops around the running command, in its function
  int function_depth;           // the function calls in progress
  shell_hooks hooks;
};

inline shell_state shell;

// Calls the before-fork hook, if any.
inline void shell_before_fork() {
  if (shell.hooks.before_fork != nullptr)
    shell.hooks.before_fork();
}

// Calls the before-builtin hook, if any.
inline void shell_before_builtin() {
  if (shell.hooks.before_builtin != nullptr)
    shell.hooks.before_builtin();
}

// Calls the input-byte hook; -2 when there is none.
inline int shell_input_byte(char *c) {
  return shell.hooks.input_byte != nullptr ? shell.hooks.input_byte(c) : -2;
}
