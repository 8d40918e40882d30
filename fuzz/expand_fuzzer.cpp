// kivsh's expansion on every word of arbitrary lines the parser accepts: it never crashes, and a
// word the parser let through always expands (the parser's checks and the expander's reading of a
// word agree). Command substitution answers with its text instead of running it; a line with a /
// is skipped, so that pathname expansion reads no folder but the current one.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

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

void require(bool condition) {
  if (!condition)
    abort();
}

template <typename T, typename F> void for_each(list *l, F visit) {
  for (list_elem *e = list_begin(l); e != list_end(l); e = list_next(e))
    visit(reinterpret_cast<T *>(e));
}

void expand_list(list *and_ors);

void expand_command(command *cmd) {
  std::vector<std::string> fields;
  require(expand_words(&cmd->words, &fields));
  std::string value;
  for_each<word>(&cmd->assignments, [&](word *w) {
    const char *equals = strchr(w->text, '=');
    require(equals != nullptr && expand_assignment(w, equals - w->text, &value));
  });
  for_each<clause>(&cmd->clauses, [&](clause *c) {
    for_each<word>(&c->patterns, [&](word *w) { require(expand_pattern(w->text, &value)); });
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
  expand_hooks.substitute = answer_with_text;
  var_set("x", "a b");
  var_set("IFS", " :");
  parameters.positional = {"1", "", "three four"};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (memchr(data, '/', size) != nullptr)
    return 0;
  list *and_ors = parse_line(reinterpret_cast<const char *>(data), size, nullptr);
  if (and_ors == nullptr)
    return 0;
  expand_list(and_ors);
  free(and_ors);
  return 0;
}
