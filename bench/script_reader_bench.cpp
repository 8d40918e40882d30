// Reading a script's lines from a pipe: kivsh's reader, which peeks with tee(2) and takes a line
// out of the pipe before handing it out (with the lines after it while the shell reads on alone),
// against stdio's getline, which reads ahead in blocks and cannot share the pipe, and against
// reading a byte at a time.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "bench.h"
#include "input/reads_on.h"
#include "input/script_reader.h"

namespace {

std::string builtin_lines(long count) {
  std::string text;
  for (long n = 0; n < count; n++)
    text += "cd . #" + std::to_string(n) + "\n";
  return text;
}

void write_all(int fd, const std::string &text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put <= 0)
      return;
    done += put;
  }
}

// The lines read from `fd` with stdio, as kivsh read them before it shared its input.
long read_with_getline(int fd) {
  FILE *in = fdopen(fd, "r");
  long lines = 0;
  for (;;) {
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t got = getline(&line, &capacity, in);
    if (got < 0) {
      free(line);
      break;
    }
    if (got > 0 && line[got - 1] == '\n')
      line[--got] = '\0';
    benchmark::DoNotOptimize(line);
    free(line);
    lines++;
  }
  fclose(in);
  return lines;
}

// The lines read from `fd` with kivsh's reader, from `Source`, asking `ReadsOn` when the shell
// reads on alone; `ReleaseEach` releases the input after every line, as before each command that
// kivsh runs.
template <script_source Source, script_reads_on ReadsOn, bool ReleaseEach>
long read_with_script_reader(int fd) {
  script_reader reader;
  script_open(&reader, fd, ReadsOn);
  reader.source = Source;
  long lines = 0;
  size_t length;
  for (char *line; (line = script_read_line(&reader, &length)) != nullptr; lines++) {
    benchmark::DoNotOptimize(line);
    if (ReleaseEach)
      script_release(&reader);
  }
  script_close(&reader);
  close(fd);
  return lines;
}

// All of `range(0)` builtin lines through a pipe that a thread of its own fills.
template <long (*Read)(int)> void lines_from_a_pipe(benchmark::State &state) {
  const std::string text = builtin_lines(state.range(0));
  for (auto _ : state) {
    int ends[2];
    if (pipe(ends) != 0) {
      state.SkipWithError("pipe");
      return;
    }
    std::thread writer([&] {
      write_all(ends[1], text);
      close(ends[1]);
    });
    long lines = Read(ends[0]);
    writer.join();
    if (lines != state.range(0)) {
      state.SkipWithError("lines lost or invented");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

void register_script_reader_benchmarks(bool quick) {
  long lines = quick ? 10000 : 1000000;
  benchmark::RegisterBenchmark("script/pipe/getline", lines_from_a_pipe<read_with_getline>)
      ->Arg(lines)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(
      "script/pipe/peek",
      lines_from_a_pipe<
          read_with_script_reader<script_source::peekable_pipe, shell_reads_on, false>>)
      ->Arg(lines)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(
      "script/pipe/peek_taken_out_each_line",
      lines_from_a_pipe<read_with_script_reader<script_source::peekable_pipe, nullptr, false>>)
      ->Arg(lines)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(
      "script/pipe/peek_released_each_line",
      lines_from_a_pipe<read_with_script_reader<script_source::peekable_pipe, nullptr, true>>)
      ->Arg(lines)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(
      "script/pipe/bytewise",
      lines_from_a_pipe<read_with_script_reader<script_source::bytewise, nullptr, false>>)
      ->Arg(lines)
      ->Unit(benchmark::kMillisecond);
}
