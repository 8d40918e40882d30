#include "input/script_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "private_descriptor.h"

namespace {

constexpr size_t kBlock = 65536;
constexpr size_t kFirstLine = 256;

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
        errno = EIO; // the bytes were not there after all
      return false;
    }
    into += got;
    count -= got;
  }
  return true;
}

// Takes `count` of the peeked bytes out of the pipe, reading them over their copy at the end of
// the buffer. Should another reader have taken some first, the pipe gives fewer or other bytes:
// those read stand, and the rest of the copy, stale, is dropped.
bool consume(script_reader *reader, size_t count) {
  char *at = reader->buffer + reader->end - reader->in_pipe;
  ssize_t got = read_into(reader->fd, at, count);
  if (got < 0) {
    reader->error = errno;
    return false;
  }
  if (static_cast<size_t>(got) < count) {
    reader->end = at + got - reader->buffer;
    reader->in_pipe = 0;
  } else {
    reader->in_pipe -= count;
  }
  return true;
}

// Asks the shell whether it reads on after the line [line_start, line_end), its newline standing
// in for the NUL that ends it meanwhile.
bool reads_on(script_reader *reader, size_t line_start, size_t line_end) {
  if (reader->reads_on == nullptr)
    return false;
  reader->buffer[line_end] = '\0';
  bool reads = reader->reads_on(reader->buffer + line_start, line_end - line_start);
  reader->buffer[line_end] = '\n';
  return reads;
}

// Takes out of the pipe the pending line that ends at `line_end`, and with it the whole lines
// peeked after it for as long as the shell reads on after each.
bool take_out_lines(script_reader *reader, size_t line_end) {
  size_t line_start = reader->start, through = line_end + 1;
  while (reads_on(reader, line_start, through - 1)) {
    void *next = memchr(reader->buffer + through, '\n', reader->end - through);
    if (next == nullptr)
      break;
    line_start = through;
    through = static_cast<char *>(next) - reader->buffer + 1;
  }
  return consume(reader, through - (reader->end - reader->in_pipe));
}

// Makes the block at *block `wanted` bytes large, keeping what it holds. False, with the reader's
// error ENOMEM, when there is no memory for it.
bool resize(script_reader *reader, char **block, size_t *capacity, size_t wanted) {
  char *resized = static_cast<char *>(realloc(*block, wanted));
  if (resized == nullptr) {
    reader->error = ENOMEM;
    return false;
  }
  *block = resized;
  *capacity = wanted;
  return true;
}

// Moves what is not handed out yet to the front, and grows the buffer until a read of PIPE_BUF
// bytes, a whole packet, fits.
bool make_room(script_reader *reader) {
  if (reader->start > 0) {
    memmove(reader->buffer, reader->buffer + reader->start, reader->end - reader->start);
    reader->end -= reader->start;
    reader->start = 0;
  }
  if (reader->capacity - reader->end >= PIPE_BUF)
    return true;
  return resize(reader, &reader->buffer, &reader->capacity,
                reader->capacity == 0 ? kBlock : 2 * reader->capacity);
}

// Stops peeking: the reader goes on with `source`.
void stop_peeking(script_reader *reader, script_source source) {
  close(reader->peek[0]);
  close(reader->peek[1]);
  reader->peek[0] = reader->peek[1] = -1;
  reader->source = source;
}

// Reads the first byte of what was copied for peeking into `into`, and tells whether it came from
// a packet, which a read takes whole; what is left of the copy is then drained. A writer that sends
// packets (O_DIRECT) does so for every write.
bool copy_holds_packets(script_reader *reader, char *into) {
  int before = 0, after = 0;
  if (ioctl(reader->peek[0], FIONREAD, &before) != 0 || !read_exactly(reader->peek[0], into, 1) ||
      ioctl(reader->peek[0], FIONREAD, &after) != 0)
    return false;
  if (before - after <= 1)
    return false;
  read_exactly(reader->peek[0], into, after);
  return true;
}

// Copies what the pipe holds, up to `room` bytes, without taking it. tee(2) refuses a pipe it
// cannot duplicate, and the reader then goes on a byte at a time; a pipe of packets, which a
// partial read would cut, is read whole instead, a block at a time.
ssize_t peek(script_reader *reader, char *into, size_t room) {
  ssize_t got = persist(reader->fd, [=] { return tee(reader->fd, reader->peek[1], room, 0); });
  if (got < 0 && errno == EINVAL) {
    stop_peeking(reader, script_source::bytewise);
    return read_into(reader->fd, into, 1);
  }
  if (got <= 0)
    return got;
  size_t copied = 0;
  if (!reader->packets_checked) {
    reader->packets_checked = true;
    if (copy_holds_packets(reader, into)) {
      stop_peeking(reader, script_source::packets);
      return read_into(reader->fd, into, room);
    }
    copied = 1;
  }
  if (!read_exactly(reader->peek[0], into + copied, got - copied))
    return -1;
  reader->in_pipe = got;
  return got;
}

// Adds bytes to the end of the buffer: their count, 0 at the end of input, -1 on a failure.
ssize_t fill(script_reader *reader) {
  if (!make_room(reader))
    return -1;
  char *into = reader->buffer + reader->end;
  size_t room = reader->capacity - reader->end;
  ssize_t got = reader->source == script_source::peekable_pipe ? peek(reader, into, room)
                : reader->source == script_source::bytewise    ? read_into(reader->fd, into, 1)
                                                               : read_into(reader->fd, into, room);
  if (got < 0)
    reader->error = errno;
  else
    reader->end += got;
  return got;
}

// Hands out [start, line_end) as a string in the reader's line buffer, grown as a line needs,
// and moves start to `next`.
char *take(script_reader *reader, size_t line_end, size_t next, size_t *length) {
  *length = line_end - reader->start;
  if (*length >= reader->line_capacity &&
      !resize(reader, &reader->line, &reader->line_capacity,
              std::max({*length + 1, 2 * reader->line_capacity, kFirstLine})))
    return nullptr;
  memcpy(reader->line, reader->buffer + reader->start, *length);
  reader->line[*length] = '\0';
  reader->start = next;
  reader->nul_kept = 0;
  return reader->line;
}

// A close-on-exec pipe for peeking, on descriptors kivsh keeps for itself: on 0 to 2, what the
// shell writes there would join the script, and a script's redirections would cut the pipe.
bool open_peek_pipe(int peek[2]) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0)
    return false;
  for (int end = 0; end < 2; end++)
    peek[end] = keep_private(ends[end]);
  if (peek[0] >= 0 && peek[1] >= 0)
    return true;
  for (int end = 0; end < 2; end++)
    if (peek[end] >= 0)
      close(peek[end]);
  peek[0] = peek[1] = -1;
  return false;
}

} // namespace

void script_open(script_reader *reader, int fd, script_reads_on reads_on) {
  *reader = {};
  reader->fd = fd;
  reader->reads_on = reads_on;
  reader->peek[0] = reader->peek[1] = -1;
  struct stat status;
  bool known = fstat(fd, &status) == 0;
  if (known) {
    reader->device = status.st_dev;
    reader->inode = status.st_ino;
  }
  if (lseek(fd, 0, SEEK_CUR) >= 0)
    reader->source = script_source::seekable;
  else if (!known || !S_ISFIFO(status.st_mode))
    reader->source = script_source::bytewise;
  else if (open_peek_pipe(reader->peek))
    reader->source = script_source::peekable_pipe;
  else
    reader->source = script_source::bytewise;
}

char *script_read_line(script_reader *reader, size_t *length) {
  size_t scanned = reader->start;
  for (;;) {
    void *newline = reader->end > scanned
                        ? memchr(reader->buffer + scanned, '\n', reader->end - scanned)
                        : nullptr;
    if (newline != nullptr) {
      size_t line_end = static_cast<char *>(newline) - reader->buffer;
      if (line_end < reader->end - reader->in_pipe)
        return take(reader, line_end, line_end + 1, length);
      if (!take_out_lines(reader, line_end))
        return nullptr;
      scanned = reader->start; // only what came out of the pipe counts
      continue;
    }
    // What was peeked belongs to the pending line, which is out of the pipe before more is peeked.
    if (reader->in_pipe > 0) {
      if (!consume(reader, reader->in_pipe))
        return nullptr;
      continue;
    }
    // A line with a NUL can never run: past its first NUL, its bytes are dropped as they come.
    if (reader->nul_kept == 0 && reader->end > scanned)
      if (void *nul = memchr(reader->buffer + scanned, '\0', reader->end - scanned))
        reader->nul_kept = static_cast<char *>(nul) - (reader->buffer + reader->start) + 1;
    if (reader->nul_kept > 0)
      reader->end = reader->start + reader->nul_kept;
    size_t seen = reader->end - reader->start; // fill may move the line to the front
    ssize_t got = fill(reader);
    if (got < 0)
      return nullptr;
    if (got == 0)
      return reader->end > reader->start ? take(reader, reader->end, reader->end, length) : nullptr;
    scanned = reader->start + seen;
  }
}

bool script_holds_input(const script_reader *reader, int fd) {
  struct stat status;
  return reader->source == script_source::packets && fstat(fd, &status) == 0 &&
         status.st_dev == reader->device && status.st_ino == reader->inode;
}

int script_read_byte(script_reader *reader, char *c) {
  if (reader->start == reader->end) {
    ssize_t got = fill(reader);
    if (got <= 0)
      return got < 0 ? -1 : 0;
  }
  *c = reader->buffer[reader->start++];
  return 1;
}

void script_release(script_reader *reader) {
  switch (reader->source) {
  case script_source::seekable:
    if (reader->end > reader->start)
      lseek(reader->fd, -static_cast<off_t>(reader->end - reader->start), SEEK_CUR);
    reader->start = reader->end = 0;
    break;
  case script_source::peekable_pipe:
    reader->end -= reader->in_pipe;
    reader->in_pipe = 0;
    break;
  case script_source::packets:
  case script_source::bytewise:
    break;
  }
}

void script_close(script_reader *reader) {
  script_release(reader);
  if (reader->peek[0] >= 0) {
    close(reader->peek[0]);
    close(reader->peek[1]);
  }
  free(reader->buffer);
  free(reader->line);
  *reader = {};
}
