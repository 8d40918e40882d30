// Loading the history file at start: kivsh's load, which reads back only the newest entries it
// keeps, against the history library's read_history of the whole file, kept to as many entries,
// and against kivsh's load of a file of no more lines than it keeps; and the load of the default
// folder, 1e6 records with their ends over three machines' files, merged. Appending an entry: to a
// file below its trim, and to a long file whose trim cannot be written; and each append timed on
// its own, for its median and 99th percentile, without and with an fdatasync after it.
#include <benchmark/benchmark.h>

#include <algorithm>

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <readline/history.h>

#include "bench.h"
#include "input/history_file.h"

namespace {

const long kKept = 10000; // kivsh's default

// A history file named `name` of `lines` entries of 5 to 40 bytes, in a fresh temporary folder.
std::string history_of(long lines, const std::string &name = "history") {
  char folder[] = "/tmp/echolog_bench.XXXXXX";
  if (mkdtemp(folder) == nullptr)
    return "";
  std::string path = std::string(folder) + "/" + name, text;
  for (long n = 0; n < lines; n++)
    text += "echo " + std::to_string(n) + std::string(n * 7 % 30, 'x') + "\n";
  FILE *file = fopen(path.c_str(), "w");
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
  return path;
}

// A history folder (ending in '/') holding `machines` machines' files of `records` commands in
// all, each a record and its end, the machines' commands interleaved in time; this machine's id
// file beside it names the first.
std::string folder_of(long records, int machines) {
  char state[] = "/tmp/echolog_bench.XXXXXX";
  if (mkdtemp(state) == nullptr)
    return "";
  std::string folder = std::string(state) + "/kivsh/";
  mkdir(folder.c_str(), 0700);
  for (int m = 0; m < machines; m++) {
    std::string id = std::string(31, '0') + std::to_string(m), text;
    for (long n = m; n < records; n += machines) {
      std::string number = std::to_string(n);
      text += "#\\1\tcmd\t" + id + ":" + number + "\t" + std::to_string(1766300000000 + n) +
              "\thost\t/home/user\techo " + number + std::string(n * 7 % 30, 'x') + "\n" +
              "#\\1\tend\t" + id + ":" + number + "\t0\t1\n";
    }
    FILE *file = fopen((folder + "history-" + id).c_str(), "w");
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
    if (m == 0) {
      FILE *own = fopen((std::string(state) + "/kivsh-machine-id").c_str(), "w");
      fprintf(own, "%s\n", id.c_str());
      fclose(own);
    }
  }
  return folder;
}

// Removes what folder_of made.
void remove_folder(const std::string &folder, int machines) {
  for (int m = 0; m < machines; m++)
    unlink((folder + "history-" + std::string(31, '0') + std::to_string(m)).c_str());
  std::string state = folder.substr(0, folder.size() - std::string("kivsh/").size());
  rmdir(folder.c_str());
  unlink((state + "kivsh-machine-id").c_str());
  rmdir(state.c_str());
}

void remove_history_file(const std::string &path) {
  unlink(path.c_str());
  rmdir(path.substr(0, path.find_last_of('/')).c_str());
}

// Clears the history list, keeping the timing to the load.
void forget(benchmark::State &state) {
  state.PauseTiming();
  clear_history();
  state.ResumeTiming();
}

void kivsh_load(benchmark::State &state) {
  const std::string path = history_of(state.range(0));
  for (auto _ : state) {
    history_file file;
    history_file_start(&file, true, path, kKept);
    if (history_length != std::min(kKept, state.range(0))) {
      state.SkipWithError("entries lost or invented");
      break;
    }
    close(file.fd);
    forget(state);
  }
  remove_history_file(path);
}

void kivsh_load_folder(benchmark::State &state) {
  const std::string folder = folder_of(state.range(0), 3);
  for (auto _ : state) {
    history_file file;
    history_file_start(&file, true, folder, kKept);
    if (history_length != std::min(kKept, state.range(0))) {
      state.SkipWithError("entries lost or invented");
      break;
    }
    close(file.fd);
    forget(state);
  }
  remove_folder(folder, 3);
}

void read_whole_file(benchmark::State &state) {
  const std::string path = history_of(state.range(0));
  for (auto _ : state) {
    read_history(path.c_str());
    stifle_history(kKept);
    if (history_length != std::min(kKept, state.range(0))) {
      state.SkipWithError("entries lost or invented");
      break;
    }
    unstifle_history();
    forget(state);
  }
  remove_history_file(path);
}

// Appends one entry per iteration to a file of range(0) lines; with range(1), a file whose trims
// fail, as no temporary file can be named beside it. Its one warning goes nowhere.
void kivsh_append(benchmark::State &state) {
  bool untrimmable = state.range(1) != 0;
  const std::string path =
      history_of(state.range(0), untrimmable ? std::string(NAME_MAX - 4, 'h') : "history");
  clear_history();
  history_file file;
  history_file_start(&file, true, path, kKept);
  int saved = dup(STDERR_FILENO), nowhere = open("/dev/null", O_WRONLY);
  dup2(nowhere, STDERR_FILENO);
  long n = 0;
  add_history("echo first");
  history_file_append_new(&file);
  for (auto _ : state) {
    add_history(("echo " + std::to_string(n++)).c_str());
    history_file_append_new(&file);
  }
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(nowhere);
  if (file.fd < 0)
    state.SkipWithError("the file was given up");
  close(file.fd);
  clear_history();
  remove_history_file(path);
}

// Each append of one entry timed on its own, to a file that starts at 1e3 lines and grows past
// its trims: its median and 99th percentile in microseconds. With range(0), each append is
// followed by an fdatasync of the file, which kivsh does not do, to show what one would add.
void kivsh_append_percentiles(benchmark::State &state) {
  bool synced = state.range(0) != 0;
  const std::string path = history_of(1000);
  clear_history();
  history_file file;
  history_file_start(&file, true, path, kKept);
  std::vector<double> micros;
  long n = 0;
  for (auto _ : state) {
    add_history(("echo " + std::to_string(n++)).c_str());
    struct timespec began, ended;
    clock_gettime(CLOCK_MONOTONIC, &began);
    history_file_append_new(&file);
    if (synced)
      fdatasync(file.fd);
    clock_gettime(CLOCK_MONOTONIC, &ended);
    micros.push_back((ended.tv_sec - began.tv_sec) * 1e6 + (ended.tv_nsec - began.tv_nsec) / 1e3);
  }
  if (file.fd < 0)
    state.SkipWithError("the file was given up");
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  close(file.fd);
  clear_history();
  remove_history_file(path);
}

} // namespace

void register_history_file_benchmarks(bool quick) {
  long lines = quick ? 100000 : 1000000;
  benchmark::RegisterBenchmark("history/load/kivsh", kivsh_load)
      ->Arg(lines)
      ->Arg(kKept)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("history/load/kivsh-folder", kivsh_load_folder)
      ->Arg(lines)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("history/load/read_history", read_whole_file)
      ->Arg(lines)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("history/append-percentiles/kivsh", kivsh_append_percentiles)
      ->Arg(0)
      ->Iterations(quick ? 1000 : 50000)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("history/append-percentiles/kivsh-fdatasync",
                               kivsh_append_percentiles)
      ->Arg(1)
      ->Iterations(quick ? 100 : 2000)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("history/append/kivsh", kivsh_append)
      ->Args({1000, 0})
      ->Args({lines, 1})
      ->Unit(benchmark::kMicrosecond);
}
