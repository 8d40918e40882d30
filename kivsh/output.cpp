#include "output.h"
#include "error.h"

#include <errno.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <string.h>

bool flush_output() {
  if (__fpending(stdout) == 0 && !ferror(stdout))
    return true; // nothing to write: spares the lock and the call on every line
  if (fflush(stdout) == 0 && !ferror(stdout))
    return true;
  // errno still holds the failed write's reason unless the writer has since failed otherwise.
  report_error("write error: %s", strerror(errno));
  clearerr(stdout);
  return false;
}
