// Running kivsh as a test does, apart from the machine it runs on: the environment is the test's
// own, files go to fresh temporary folders, and what kivsh leaves in its HOME is checked. Scripts
// are fed as a file, a pipe, a socket or not at all, and the exact standard output, standard error
// and exit status collected.
#pragma once

#include <string>
#include <vector>

// A fresh folder under $TMPDIR (/tmp without it), removed with all it holds when this goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const {
    return path_;
  }

private:
  std::string path_;
};

// Changes to an isolated environment, applied in order: "NAME=value" sets NAME, a bare "NAME"
// removes it.
using EnvChanges = std::vector<std::string>;

// Where a kivsh under test lives: a HOME of its own, and a state folder and a history file beside
// it, all in a fresh temporary folder.
class Sandbox {
public:
  Sandbox();
  const std::string &path() const {
    return dir_.path();
  }
  std::string home() const;
  std::string history_file() const; // KIVSH_HISTFILE, beside HOME
  // HOME, XDG_STATE_HOME and KIVSH_HISTFILE in this sandbox, PATH=/usr/bin:/bin, LC_ALL=C and an
  // empty LANGUAGE, nothing inherited; then `changes`.
  std::vector<std::string> environment(const EnvChanges &changes = {}) const;
  // Everything under HOME, as sorted paths relative to it (folders end in '/').
  std::vector<std::string> home_contents() const;

private:
  TempDir dir_;
};

// Null-terminated pointers to `strings`, as exec takes them; valid while `strings` is unchanged.
std::vector<char *> exec_vector(std::vector<std::string> &strings);

struct Outcome {
  std::string out, err;
  int status;
  long max_rss_kib = 0; // the most memory kivsh held at once
};

// What kivsh's standard input is: a file holding the input; a pipe the input is written into
// while kivsh runs; a non-blocking pipe that gets it in two halves a moment apart, so that kivsh
// finds it empty in between; a pipe that carries it in packets (O_DIRECT); a stream socket the
// input is written into; a folder, which cannot be read; or none, standard input closed.
enum class Feed { file, pipe, nonblocking_pipe, packet_pipe, socket, folder, closed };

struct Run {
  std::vector<std::string> args;
  std::string input;
  Feed feed = Feed::file;
  const char *cwd = nullptr;      // null: this folder
  const char *out_path = nullptr; // null: a fresh file, read back into Outcome::out
  bool output_closed = false;     // standard output and error closed instead
  // On top of the sandbox's environment. The sandbox goes with the run: to keep a history file
  // for a later run, point KIVSH_HISTFILE into a TempDir of the test's own.
  EnvChanges env = {};
  // What HOME may hold afterwards (as Sandbox::home_contents gives it); anything else fails.
  std::vector<std::string> home_holds = {};
  std::vector<int> ignored = {}; // signals kivsh starts with ignored; the others at their default
  size_t leading_nuls = 0;       // NUL bytes before `input`, never held in this process at once
};

// The whole of the file at `path`; empty when it cannot be read.
std::string read_file(const std::string &path);

// Runs kivsh as `run` says, in a fresh sandbox, and checks its HOME afterwards.
Outcome run_kivsh(const Run &run);

// What the Echolog plugin prints when kivsh loads it.
inline const std::string kBanner = "Plugin 'Echolog' initialized...\n";
