#include "script_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kBlock = 65536;

// Runs a read-like call until it gives bytes, the end or a real error: again after a signal, and
// after waiting when a non-blocking descriptor has nothing yet.
template <typename Call> ssize_t persist(int fd, Call call) {
  for (;;) {
    ssize_t got = call();
    if (got >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
      return got;
    if (errno != EINTR) {
      pollfd readable = {fd, POLLIN, 0};
      poll(&readable, 1, -1);
    }
  }
}

ssize_t read_into(int fd, char *into, size_t count) {
  return persist(fd, [=] { return read(fd, into, count); });
}

// Reads exactly `count` bytes that are known to be there. False on a failure, with errno set.
bool read_exactly(int fd, char *into, size_t count) {
  while (count > 0) {
    ssize_t got = read_into(fd, into, count);
    if (got <= 0) {
      if (got == 0)
        errno = EIO; // what was peeked has been taken by another reader
      return false;
    }
    into += got;
    count -= got;
  }
  return true;
}

// Takes from the pipe `count` of the peeked bytes still in it: the same bytes again, read over
// their copy at the end of the buffer.
bool consume(script_reader *reader, size_t count) {
  if (!read_exactly(reader->fd, reader->buffer + reader->end - reader->in_pipe, count)) {
    reader->error = errno;
    return false;
  }
  reader->in_pipe -= count;
  return true;
}

// Moves what is not handed out yet to the front, and grows the buffer when that leaves no room.
bool make_room(script_reader *reader) {
  if (reader->start > 0) {
    memmove(reader->buffer, reader->buffer + reader->start, reader->end - reader->start);
    reader->end -= reader->start;
    reader->start = 0;
  }
  if (reader->end < reader->capacity)
    return true;
  size_t capacity = reader->capacity == 0 ? kBlock : 2 * reader->capacity;
  char *buffer = static_cast<char *>(realloc(reader->buffer, capacity));
  if (buffer == nullptr) {
    reader->error = ENOMEM;
    return false;
  }
  reader->buffer = buffer;
  reader->capacity = capacity;
  return true;
}

// Copies what the pipe holds, up to `room` bytes, without taking it; tee(2) refuses a pipe it
// cannot duplicate, and the reader then goes on a byte at a time.
ssize_t peek(script_reader *reader, char *into, size_t room) {
  ssize_t got = persist(reader->fd, [=] { return tee(reader->fd, reader->peek[1], room, 0); });
  if (got < 0 && errno == EINVAL) {
    close(reader->peek[0]);
    close(reader->peek[1]);
    reader->peek[0] = reader->peek[1] = -1;
    reader->source = script_source::bytewise;
    return read_into(reader->fd, into, 1);
  }
  if (got <= 0)
    return got;
  if (!read_exactly(reader->peek[0], into, got))
    return -1;
  reader->in_pipe = got;
  return got;
}

// Adds bytes to the end of the buffer: their count, 0 at the end of input, -1 on a failure. A
// pipe first gives up everything peeked so far, none of which holds a newline still to come.
ssize_t fill(script_reader *reader) {
  if (reader->source == script_source::peekable_pipe && !consume(reader, reader->in_pipe))
    return -1;
  if (!make_room(reader))
    return -1;
  char *into = reader->buffer + reader->end;
  size_t room = reader->capacity - reader->end;
  ssize_t got = reader->source == script_source::seekable        ? read_into(reader->fd, into, room)
                : reader->source == script_source::peekable_pipe ? peek(reader, into, room)
                                                                 : read_into(reader->fd, into, 1);
  if (got < 0)
    reader->error = errno;
  else
    reader->end += got;
  return got;
}

// Hands out [start, line_end) as a malloc string and moves start to `next`.
char *take(script_reader *reader, size_t line_end, size_t next, size_t *length) {
  *length = line_end - reader->start;
  char *line = static_cast<char *>(malloc(*length + 1));
  if (line == nullptr) {
    reader->error = ENOMEM;
    return nullptr;
  }
  memcpy(line, reader->buffer + reader->start, *length);
  line[*length] = '\0';
  reader->start = next;
  return line;
}

// A close-on-exec pipe for peeking, kept off descriptors 0 to 2: with standard output or error
// closed, pipe2 would hand out their numbers, and what the shell writes there would join the
// script.
bool open_peek_pipe(int peek[2]) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0)
    return false;
  for (int end = 0; end < 2; end++) {
    peek[end] = fcntl(ends[end], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(ends[end]);
  }
  if (peek[0] >= 0 && peek[1] >= 0)
    return true;
  for (int end = 0; end < 2; end++)
    if (peek[end] >= 0)
      close(peek[end]);
  peek[0] = peek[1] = -1;
  return false;
}

} // namespace

void script_open(script_reader *reader, int fd) {
  *reader = {};
  reader->fd = fd;
  reader->peek[0] = reader->peek[1] = -1;
  struct stat status;
  if (lseek(fd, 0, SEEK_CUR) >= 0)
    reader->source = script_source::seekable;
  else if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode) && open_peek_pipe(reader->peek))
    reader->source = script_source::peekable_pipe;
  else
    reader->source = script_source::bytewise;
}

char *script_read_line(script_reader *reader, size_t *length) {
  size_t scanned = reader->start;
  for (;;) {
    size_t unscanned = reader->end - scanned;
    if (unscanned > 0) {
      if (void *newline = memchr(reader->buffer + scanned, '\n', unscanned)) {
        size_t line_end = static_cast<char *>(newline) - reader->buffer;
        return take(reader, line_end, line_end + 1, length);
      }
    }
    size_t seen = reader->end - reader->start; // fill may move the line to the front
    ssize_t got = fill(reader);
    if (got < 0)
      return nullptr;
    if (got == 0)
      return reader->end > reader->start ? take(reader, reader->end, reader->end, length) : nullptr;
    scanned = reader->start + seen;
  }
}

void script_release(script_reader *reader) {
  size_t pending = reader->end - reader->start;
  switch (reader->source) {
  case script_source::seekable:
    if (pending > 0)
      lseek(reader->fd, -static_cast<off_t>(pending), SEEK_CUR);
    break;
  case script_source::peekable_pipe:
    // After a failed read the pending bytes may already be out of the pipe.
    if (reader->in_pipe > pending)
      consume(reader, reader->in_pipe - pending);
    break;
  case script_source::bytewise:
    break;
  }
  reader->start = reader->end = reader->in_pipe = 0;
}

void script_close(script_reader *reader) {
  script_release(reader);
  if (reader->peek[0] >= 0) {
    close(reader->peek[0]);
    close(reader->peek[1]);
  }
  free(reader->buffer);
  *reader = {};
}
