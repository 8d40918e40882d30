// Descriptors kivsh keeps for itself (history file, script, pipes, folders) live apart from those
// scripts name in their redirections (0 to 9), so that `exec 3>&-` and the like never reach them.
#pragma once

// The lowest descriptor kivsh keeps for itself.
constexpr int kFirstPrivateDescriptor = 10;

// Moves `fd` to the lowest free descriptor from kFirstPrivateDescriptor up, close-on-exec, and
// closes `fd`. The new descriptor, or -1 with errno set (`fd` closed all the same); -1 for -1.
int keep_private(int fd);
