/*
 * Duplicates the descriptor before closing the original, and carries fcntl's errno past close.
 */
#include "private_descriptor.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

int keep_private(int fd) {
  if (fd < 0)
    return -1;
  int kept = fcntl(fd, F_DUPFD_CLOEXEC, kFirstPrivateDescriptor);
  int why = errno;
  close(fd);
  errno = why;
  return kept;
}
