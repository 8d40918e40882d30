// Reading a script a line at a time from a descriptor that the commands it starts share: once
// released, the descriptor stands right after the last line handed out, so that a command reading
// it starts with the next line.
#pragma once

#include <stddef.h>

// How the bytes come: read in blocks and sought back (files), peeked with tee(2) and consumed once
// handed out (pipes), or read one at a time, never past a newline (anything else).
enum class script_source { seekable, peekable_pipe, bytewise };

struct script_reader {
  int fd;
  script_source source;
  int peek[2];  // the private pipe tee(2) copies into; -1 when not peeking
  char *buffer; // bytes from fd; [start, end) are not handed out yet
  size_t capacity, start, end;
  size_t in_pipe; // peeked bytes at the end of the buffer still to be consumed from the pipe
  int error;      // errno of a failed read, 0 while none has failed
};

// Prepares to read lines from `fd`, choosing the source by what fd is.
void script_open(script_reader *reader, int fd);

// The next line, without its newline, as a malloc string the caller frees, with its length in
// *length (it may hold NUL bytes); a last line without a newline counts. Null at the end of input,
// or when fd cannot be read: reader->error then says why. Waits on a non-blocking fd.
char *script_read_line(script_reader *reader, size_t *length);

// Leaves fd right after the last line handed out and forgets what was read beyond it, since
// another process may now read fd.
void script_release(script_reader *reader);

// Releases fd and frees what the reader holds.
void script_close(script_reader *reader);
