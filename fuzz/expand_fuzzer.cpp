// kivsh's expansion on every word of arbitrary lines the parser accepts: it never crashes, and a
// word the parser let through expands unless sh itself refuses it as it runs (${x?}, a division by
// zero), which is then reported (the parser's checks and the expander's reading of a word agree
// otherwise). Command substitution answers with its text instead of running it; a line with a /
// is skipped, so that pathname expansion reads no folder but the current one.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "builtins.h"
#include "expand.h"
#include "list.h"
#include "syntax/parse.h"
#include "vars.h"

namespace {

bool answer_with_text(const std::string &text, std::string *output, int *status) {
  *output = text + " *\n";
  *status = text.size() % 3;
  return true;
}

// Standard error goes to `reports`, a file in memory, while a line expands; `saved_stderr` is the
// real one, given back before an abort so that the crash report is seen.
int reports = -1;
int saved_stderr = -1;

void require(bool condition) {
  if (!condition) {
    dup2(saved_stderr, 2);
    abort();
  }
}

// A word that failed to expand must have reported why since the last check.
off_t reported_to;
void require_expanded(bool expanded) {
  off_t end = lseek(reports, 0, SEEK_END);
  require(expanded || end > reported_to);
  reported_to = end;
}

template <typename T, typename F> void for_each(list *l, F visit) {
  for (list_elem *e = list_begin(l); e != list_end(l); e = list_next(e))
    visit(reinterpret_cast<T *>(e));
}

void expand_list(list *and_ors);

void expand_command(command *cmd) {
  std::vector<std::string> fields;
  require_expanded(expand_words(&cmd->words, &fields));
  std::string value;
  for_each<word>(&cmd->assignments, [&](word *w) {
    const char *equals = strchr(w->text, '=');
    require(equals != nullptr);
    require_expanded(expand_assignment(w, equals - w->text, &value));
  });
  for_each<clause>(&cmd->clauses, [&](clause *c) {
    for_each<word>(&c->patterns,
                   [&](word *w) { require_expanded(expand_pattern(w->text, &value)); });
    expand_list(&c->condition);
    expand_list(&c->body);
  });
}

void expand_list(list *and_ors) {
  for_each<and_or>(and_ors, [](and_or *ao) {
    for_each<pipeline>(&ao->pipelines,
                       [](pipeline *pl) { for_each<command>(&pl->commands, expand_command); });
  });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  expand_hooks = {answer_with_text, builtin_declares};
  var_set("x", "a b");
  var_set("IFS", " :");
  parameters.positional = {"1", "", "three four"};
  reports = memfd_create("reports", MFD_CLOEXEC);
  saved_stderr = dup(2);
  return reports >= 0 && saved_stderr >= 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (memchr(data, '/', size) != nullptr)
    return 0;
  list *and_ors = parse_line(reinterpret_cast<const char *>(data), size, nullptr);
  if (and_ors == nullptr)
    return 0;
  require(ftruncate(reports, 0) == 0 && dup2(reports, 2) == 2);
  reported_to = 0;
  expand_list(and_ors);
  dup2(saved_stderr, 2);
  free(and_ors);
  return 0;
}
