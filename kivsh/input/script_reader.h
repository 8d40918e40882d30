// Reading a script a line at a time from a descriptor that the commands it starts share: once
// released, the descriptor stands right after the last line handed out, so that a command reading
// it starts with the next line. A line is out of the descriptor before it is handed out, so that no
// other reader of a shared pipe can get a line the shell runs.
#pragma once

#include <stddef.h>
#include <sys/types.h>

// How the bytes come: read in blocks and sought back (files); peeked with tee(2) and taken out a
// line at a time (pipes); read in blocks, keeping what comes after a line (pipes whose writer
// sends packets, which drop the rest of a packet read in part); or read one at a time, never past
// a newline (anything else).
enum class script_source { seekable, peekable_pipe, packets, bytewise };

// Whether the shell, after handling `line` (NUL-terminated at `length`, and it may hold NULs
// before), surely reads the next line itself, with no other process reading the descriptor in
// between; the pipe reader then takes both out at once.
typedef bool (*script_reads_on)(const char *line, size_t length);

struct script_reader {
  int fd;
  script_source source;
  script_reads_on reads_on; // null: each line is taken out of a pipe on its own
  int peek[2];              // the private pipe tee(2) copies into; -1 when not peeking
  char *buffer;             // bytes from fd; [start, end) are not handed out yet
  size_t capacity, start, end;
  char *line; // the line handed out last, kept until the next one
  size_t line_capacity;
  size_t in_pipe;  // peeked bytes at the end of the buffer, still in the pipe: not to be handed out
  size_t nul_kept; // bytes of the pending line kept up to its first NUL; 0 when it holds none
  bool packets_checked; // the pipe's first peek has shown whether its writer sends packets
  int error;            // errno of a failed read, 0 while none has failed
  dev_t device;         // what fd is, to know it again behind the same number
  ino_t inode;
};

// Prepares to read lines from `fd`, choosing the source by what fd is.
void script_open(script_reader *reader, int fd, script_reads_on reads_on);

// The next line, without its newline, as a string the reader keeps until the next call or
// script_close, with its length in *length; a last line without a newline counts. A line that holds
// a NUL byte is cut after its first NUL (it can never run, and its bytes are not kept). Null at the
// end of input, or when fd cannot be read: reader->error then says why. Waits on a non-blocking fd.
char *script_read_line(script_reader *reader, size_t *length);

// Leaves fd right after the last line handed out and forgets what was peeked beyond it, since
// another process may now read fd. Lines already read from a packet-mode pipe stay to be handed
// out.
void script_release(script_reader *reader);

// Whether `fd` now reads what the reader reads, and the reader reads it ahead in packets: then
// whoever else reads it in the shell's process takes its bytes through script_read_byte.
bool script_holds_input(const script_reader *reader, int fd);

// The next byte after the last one handed out into *c, reading fd for more when none is left:
// 1 with a byte, 0 at the end of input, -1 on a failure (reader->error says why).
int script_read_byte(script_reader *reader, char *c);

// Releases fd and frees what the reader holds.
void script_close(script_reader *reader);
