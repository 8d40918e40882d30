// kivsh's builtins: cd, pwd, exit, export, unset, :, true, false, echo, test and [
// (test_builtin.h), and the job builtins jobs, fg, bg, kill and wait (exec/job_builtins.h).
#pragma once

#include <stddef.h>

#include <string_view>

// A builtin's entry: argv[0] is its name; argv ends with a null. Returns the exit status; reports
// errors on standard error as "kivsh: NAME: why".
using builtin = int (*)(char **argv);

// What a builtin is to the rest of the shell: the runner, expansion, the input predicate and
// completion all read these flags from the one table.
enum builtin_flags : unsigned {
  kSpecialBuiltin = 1u << 0, // POSIX's special builtins: assignments before one stay in the shell
  kDeclaration = 1u << 1,    // its operands written NAME=value expand as assignments (export)
  kLeavesInput = 1u << 2,    // reads no standard input and stays in the shell: a script's next
                             // line is surely read by the shell itself
  kKeepsRedirections = 1u << 3, // alone, without operands, its redirections stay in the shell
  // What it changes in the shell can be put back exactly: the shell record, its options and
  // variables, and what the kUndo flags below name. A command substitution of such builtins runs
  // in kivsh itself, without a child (exec/in_shell.h, which also knows the operands some take).
  kUndoable = 1u << 4,
  kUndoPositional = 1u << 5, // it may change the positional parameters
  kUndoFolder = 1u << 6,     // it may change the current folder
  kUndoMask = 1u << 7,       // it may change the file mode creation mask
};

struct builtin_entry {
  std::string_view name; // NUL-terminated as well
  builtin run;
  unsigned flags;
};

// The entry named by the `length` bytes at `name`, or null when no builtin has that name.
const builtin_entry *builtin_named(const char *name, size_t length);

// Whether the `length` bytes at `name` name a declaration utility (kDeclaration).
bool builtin_declares(const char *name, size_t length);

// The whole table in name order, *count entries: for completion.
const builtin_entry *builtin_table(size_t *count);

// Sets PWD to the current folder unless it names it already, as the shell starts.
void builtins_start();

// The folder the shell is in, opened for folder_return (a private descriptor); -1 with errno set
// when it cannot be opened.
int folder_keep();

// Makes `kept`, of folder_keep, the shell's folder again, as cd would, and closes it.
void folder_return(int kept);
