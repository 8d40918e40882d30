// kivsh: a small kiv shell. It loads plugins, reads lines, offers each to the plugins and runs
// what they leave: the builtins exit and cd, or programs from PATH. No variables, globbing, pipes
// or redirection.
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "kiv_plugin.h"
#include "list.h"
#include "output.h"
#include "parse.h"
#include "plugins.h"
#include "reader.h"
#include "reads_on.h"
#include "run.h"
#include "signal_exit.h"
#include "signals.h"

namespace {

const char kUsage[] =
    "usage: kivsh [--plugin PATH]... [--help] [--version]\n"
    "Reads commands from standard input and runs them, offering each line to the\n"
    "plugins first. Without --plugin, loads the Echolog.so installed with kivsh.\n";

int last_status;

void report_error(const char *message) {
  fprintf(stderr, "kivsh: %s\n", message);
}

int get_last_status() {
  return last_status;
}

list *parse_raw_line(const char *raw_line) {
  return parse_words(raw_line, nullptr);
}

const kiv_host_services kServices = {
    1,
    sizeof(kiv_host_services),
    "kivsh",
    KIVSH_VERSION,
    report_error,
    get_last_status,
    parse_raw_line,
};

// The Echolog.so that came with this kivsh: beside it when installed, in the build tree otherwise.
std::string default_plugin() {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = length > 0 ? std::string(self, length) : std::string("./kivsh");
  dir.erase(dir.find_last_of('/') + 1);
  for (const char *candidate : {KIVSH_INSTALLED_PLUGIN, KIVSH_BUILD_PLUGIN})
    if (access((dir + candidate).c_str(), F_OK) == 0)
      return dir + candidate;
  return dir + KIVSH_INSTALLED_PLUGIN;
}

// Ctrl-C at the prompt: the abandoned line counts as interrupted, as in bash.
void abandoned_line() {
  last_status = 128 + SIGINT;
}

// Runs one line: reports a failed parse, offers the rest to the plugins, runs what they leave.
// Returns true when the shell should end.
bool handle_line(char *line, size_t length, const std::vector<plugin> &plugins) {
  if (strlen(line) != length) {
    fputs("kivsh: syntax error: NUL byte in line\n", stderr);
    last_status = 2;
    return false;
  }
  parse_status status;
  list *words = parse_words(line, &status);
  if (words == nullptr) {
    fprintf(stderr, "kivsh: syntax error: %s\n", parse_status_text(status));
    last_status = 2;
    return false;
  }
  bool exit_shell = false;
  int answered_status = offer_line(plugins.data(), plugins.size(), &line);
  if (answered_status >= 0) {
    last_status = answered_status;
  } else if (!list_empty(words)) {
    run_result result = run_words(words, last_status);
    last_status = result.status;
    exit_shell = result.exit_shell;
    if (result.interrupted && !reader_after_interrupt())
      exit_as_killed_by(SIGINT); // as the command was, for whoever runs the script
  }
  free(words);
  return exit_shell;
}

} // namespace

int main(int argc, char **argv) {
  reset_inherited_signals();
  std::vector<std::string> paths;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--help") == 0) {
      fputs(kUsage, stdout);
      return flush_output() ? 0 : 1;
    } else if (strcmp(argv[i], "--version") == 0) {
      puts("kivsh " KIVSH_VERSION);
      return flush_output() ? 0 : 1;
    } else if (strcmp(argv[i], "--plugin") == 0 && i + 1 < argc) {
      // A plugin is named by its path: a bare name is a file here, not a library to search for.
      std::string path = argv[++i];
      paths.push_back(path.find('/') == std::string::npos ? "./" + path : path);
    } else {
      fprintf(stderr, "kivsh: %s: %s\n%s", argv[i],
              strcmp(argv[i], "--plugin") == 0 ? "needs a path" : "unknown option", kUsage);
      return 2;
    }
  }
  if (paths.empty())
    paths.push_back(default_plugin());

  std::vector<plugin> plugins(paths.size());
  for (size_t i = 0; i < paths.size(); i++) {
    if (!load_plugin(paths[i].c_str(), &kServices, &plugins[i]))
      return 2;
    if (!flush_output())
      last_status = 1;
  }

  reader_start("kivsh$ ", abandoned_line, shell_reads_on);
  size_t length;
  for (char *line; (line = read_line(&length)) != nullptr;) {
    bool exit_shell = handle_line(line, length, plugins);
    free(line);
    if (exit_shell)
      break;
  }
  reader_release_input();
  return reader_failed() ? 2 : last_status;
}
