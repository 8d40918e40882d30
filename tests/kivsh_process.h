// Running kivsh on a script as a test does: the input fed as a file, a pipe or not at all, and the
// exact standard output, standard error and exit status collected.
#pragma once

#include <string>
#include <vector>

struct Outcome {
  std::string out, err;
  int status;
  long max_rss_kib = 0; // the most memory kivsh held at once
};

// What kivsh's standard input is: a file holding the input; a pipe the input is written into
// while kivsh runs; a non-blocking pipe that gets it in two halves a moment apart, so that kivsh
// finds it empty in between; a pipe that carries it in packets (O_DIRECT); a folder, which cannot
// be read; or none, standard input closed.
enum class Feed { file, pipe, nonblocking_pipe, packet_pipe, folder, closed };

struct Run {
  std::vector<std::string> args;
  std::string input;
  Feed feed = Feed::file;
  const char *cwd = nullptr;      // null: this folder
  const char *out_path = nullptr; // null: a fresh file, read back into Outcome::out
  bool output_closed = false;     // standard output and error closed instead
  std::vector<int> ignored = {};  // signals kivsh starts with ignored
  size_t leading_nuls = 0;        // NUL bytes before `input`, never held in this process at once
};

// The whole of the file at `path`; empty when it cannot be read.
std::string read_file(const std::string &path);

// Runs kivsh as `run` says; its files live in a fresh temporary folder.
Outcome run_kivsh(const Run &run);

// What the Echolog plugin prints when kivsh loads it.
inline const std::string kBanner = "Plugin 'Echolog' initialized...\n";
