// Redirections: the records of a command turned into descriptor steps, which a program's start
// takes as its file actions and a builtin has applied to the shell's own descriptors.
#pragma once

#include <vector>

#include "list.h"

// One step: descriptor `fd` becomes a copy of `from`, or is closed when `from` is -1.
struct fd_action {
  int fd, from;
};

struct redirect_plan {
  std::vector<fd_action> actions; // in order
  std::vector<int> opened;        // files opened for it: close-on-exec, off descriptors 0-9
};

// Appends the steps of the `redirection` records in `redirections`, in order, opening the files
// they name. False after reporting the failure ("kivsh: FILE: why"); what was opened stays in
// *plan for redirect_close.
bool redirect_prepare(list *redirections, redirect_plan *plan);

// Appends a step that gives `fd` the file at `path`, opened with `flags`: a background command's
// /dev/null. False after reporting the failure.
bool redirect_open(int fd, const char *path, int flags, redirect_plan *plan);

// Closes the files the plan opened (the steps that use them are done or abandoned).
void redirect_close(redirect_plan *plan);

// A shell descriptor a builtin's redirections replaced: its copy (-1 when it was closed).
struct saved_fd {
  int fd, copy;
  bool close_on_exec;
};

// Applies the steps to the shell's own descriptors; *saved receives what redirect_restore needs
// to undo them.
void redirect_apply(const redirect_plan &plan, std::vector<saved_fd> *saved);

// Gives back the descriptors redirect_apply replaced, in reverse order.
void redirect_restore(std::vector<saved_fd> *saved);

// Lets the descriptors redirect_apply replaced go: the new ones stay, as `exec` leaves them.
void redirect_keep(std::vector<saved_fd> *saved);
