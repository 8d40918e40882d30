// Command substitutions and subshells kivsh runs in itself, on arbitrary lines the parser accepts
// and in_shell_possible takes: each leaves the shell as it found it (variables with their flags,
// positional parameters, options, folder, mask, remembered programs, $?), and gives the output and
// status that the same commands give in a child of the shell. Nested substitutions run in the
// shell when they can, and answer with their text otherwise. A line with a /, < or > is skipped:
// nothing is written, and cd goes only by relative names, to come back.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builtins.h"
#include "exec/compound.h"
#include "exec/functions.h"
#include "exec/in_shell.h"
#include "exec/remembered_paths.h"
#include "exec/spawn.h"
#include "expand.h"
#include "options.h"
#include "shell.h"
#include "syntax/parse.h"
#include "vars.h"

namespace {

// Standard error goes to `reports`, a file in memory, while a line runs; `saved_stderr` is the
// real one, given back before an abort so that the crash report is seen.
int reports = -1;
int saved_stderr = -1;

void require(bool condition) {
  if (!condition) {
    dup2(saved_stderr, 2);
    abort();
  }
}

bool in_shell_or_text(const std::string &text, std::string *output, int *status) {
  list *parsed = parse_line(text.data(), text.size(), nullptr);
  undo_needs needs;
  bool interrupted = false;
  if (parsed == nullptr || !in_shell_possible(parsed, &needs) ||
      !in_shell_substitute(parsed, needs, output, status, &interrupted)) {
    *output = text;
    *status = 0;
  }
  if (parsed != nullptr)
    tree_release(parsed);
  return true;
}

// Everything a substitution must leave as it was, as one text.
std::string state() {
  std::string s;
  for (const variable_view &v : var_all())
    s += *v.name + (v.value ? "=" + *v.value : "") + (v.exported ? " x" : "") +
         (v.readonly ? " r" : "") + "\n";
  for (char *const *e = var_environment(); *e != nullptr; e++)
    s += std::string(*e) + "\n";
  for (const std::string &p : parameters.positional)
    s += "[" + p + "]";
  char here[4096];
  s += std::string("\n") + (getcwd(here, sizeof here) ? here : "?") + "\n";
  mode_t mask = umask(0);
  umask(mask);
  s += std::to_string(mask) + " " + shell.option_letters + " " + std::to_string(shell.last_status);
  for (bool on : shell_options)
    s += on ? "1" : "0";
  for (const std::string &path : remembered_paths())
    s += path + "\n";
  return s;
}

// The output and status of `tree` in a child of the shell, as a substitution that cannot run in
// the shell has them.
void in_child(list *tree, std::string *output, int *status) {
  int ends[2];
  require(pipe(ends) == 0);
  pid_t pid = fork_shell(false);
  if (pid == 0) {
    close(ends[0]);
    move_descriptor(ends[1], 1);
    bool interrupted = false;
    tree_set_running(tree, shell.line);
    shell.loop_depth = 0;
    finish_child(run_list(tree, &interrupted), interrupted);
  }
  require(pid > 0);
  close(ends[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(ends[0], buffer, sizeof buffer)) > 0)
    output->append(buffer, got);
  close(ends[0]);
  int wait_status;
  require(waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status));
  *status = WEXITSTATUS(wait_status);
}

// The output and status of `tree` run as a subshell in the shell, its standard output a file in
// memory for the time.
void as_subshell(list *tree, std::string *output, int *status) {
  int file = memfd_create("subshell", MFD_CLOEXEC);
  int saved_stdout = dup(1);
  require(file >= 0 && saved_stdout >= 0 && dup2(file, 1) == 1);
  bool interrupted = false;
  require(in_shell_subshell(tree, status, &interrupted) && !interrupted);
  dup2(saved_stdout, 1);
  close(saved_stdout);
  struct stat written;
  require(fstat(file, &written) == 0);
  output->resize(written.st_size);
  require(pread(file, &(*output)[0], output->size(), 0) == written.st_size);
  close(file);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  expand_hooks = {in_shell_or_text, builtin_declares};
  var_set("x", "a b");
  var_set("IFS", " :");
  var_export("E", "e");
  parameters.positional = {"1", "", "three four"};
  builtins_start();
  reports = memfd_create("reports", MFD_CLOEXEC);
  saved_stderr = dup(2);
  return reports >= 0 && saved_stderr >= 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *text = reinterpret_cast<const char *>(data);
  for (char refused : {'/', '<', '>'})
    if (memchr(data, refused, size) != nullptr)
      return 0;
  list *tree = parse_line(text, size, nullptr);
  if (tree == nullptr)
    return 0;
  undo_needs needs;
  require(ftruncate(reports, 0) == 0 && dup2(reports, 2) == 2);
  if (in_shell_possible(tree, &needs)) {
    std::string before = state(), output, child_output;
    int status = -1, child_status = -1;
    bool interrupted = true;
    require(in_shell_substitute(tree, needs, &output, &status, &interrupted));
    require(!interrupted && state() == before);
    in_child(tree, &child_output, &child_status);
    require(output == child_output && status == child_status);
    std::string subshell_output;
    int subshell_status = -1;
    as_subshell(tree, &subshell_output, &subshell_status);
    require(state() == before && subshell_output == child_output &&
            subshell_status == child_status);
  }
  dup2(saved_stderr, 2);
  tree_release(tree);
  return 0;
}
