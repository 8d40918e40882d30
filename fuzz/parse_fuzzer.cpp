// kivsh's parser on arbitrary text: it never crashes; a failure is null with a message; a success
// is one block holding every record and text, with valid links, that copies into the same tree,
// and the tree printed back as text parses into the same tree.
#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "list.h"
#include "syntax/parse.h"

namespace {

struct block {
  const char *start;
  const char *end;
};

void require(bool condition) {
  if (!condition)
    abort();
}

void require_inside(const block &b, const void *p, size_t size) {
  const char *c = static_cast<const char *>(p);
  require(c >= b.start && c + size <= b.end);
}

void require_text_inside(const block &b, const char *text) {
  require_inside(b, text, 1);
  require_inside(b, text, strlen(text) + 1);
}

// The members of `l`, a list inside `b`, after checking its links; `nonempty` when it must be.
template <typename T>
void for_each(const block &b, list *l, bool nonempty,
              void (*visit)(const block &, T *, bool first, std::string *), std::string *out) {
  list_elem *prev = list_head(l);
  for (list_elem *e = list_begin(l); e != list_end(l); e = list_next(e)) {
    require_inside(b, e, sizeof(T));
    require(e->prev == prev);
    visit(b, reinterpret_cast<T *>(e), prev == list_head(l), out);
    prev = e;
  }
  require(list_rbegin(l) == prev && (!nonempty || prev != list_head(l)));
}

const char *const kOperators[] = {"<", ">", ">>", ">|", "<&", ">&"};

void print_word(const block &b, word *w, bool, std::string *out) {
  require_text_inside(b, w->text);
  require(w->text[0] != '\0');
  *out += w->text;
  *out += ' ';
}

void print_redirection(const block &b, redirection *r, bool, std::string *out) {
  require_text_inside(b, r->target);
  require(r->fd >= 0 && r->kind >= REDIRECT_INPUT && r->kind <= REDIRECT_DUP_OUTPUT);
  *out += std::to_string(r->fd) + kOperators[r->kind] + r->target + " ";
}

void print_command(const block &b, command *cmd, bool first, std::string *out) {
  if (!first)
    *out += " | ";
  size_t start = out->size();
  for_each<word>(b, &cmd->assignments, false, print_word, out);
  for_each<word>(b, &cmd->words, false, print_word, out);
  for_each<redirection>(b, &cmd->redirections, false, print_redirection, out);
  require(out->size() > start);
  out->pop_back();
}

void print_pipeline(const block &b, pipeline *pl, bool first, std::string *out) {
  require_text_inside(b, pl->text);
  require((pl->condition == RUN_ALWAYS) == first);
  *out += pl->condition == RUN_IF_SUCCESS ? " && " : pl->condition == RUN_IF_FAILURE ? " || " : "";
  *out += pl->negated ? "! " : " ";
  for_each<command>(b, &pl->commands, true, print_command, out);
}

void print_and_or(const block &b, and_or *ao, bool, std::string *out) {
  require_text_inside(b, ao->text);
  for_each<pipeline>(b, &ao->pipelines, true, print_pipeline, out);
  *out += ao->background ? " &\n" : " ;\n";
}

// The tree at `and_ors` as text that parses back into it, checking its layout on the way.
std::string printed(list *and_ors) {
  block b = {reinterpret_cast<const char *>(and_ors),
             reinterpret_cast<const char *>(and_ors) + malloc_usable_size(and_ors)};
  std::string out;
  for_each<and_or>(b, and_ors, false, print_and_or, &out);
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  parse_failure failure = {""};
  list *and_ors = parse_line(reinterpret_cast<const char *>(data), size, &failure);
  if (and_ors == nullptr) {
    require(failure.message[0] != '\0');
    return 0;
  }
  std::string text = printed(and_ors);
  list *copy = parse_copy(and_ors);
  free(and_ors);
  require(copy != nullptr && printed(copy) == text);
  free(copy);

  list *again = parse_line(text.data(), text.size(), &failure);
  require(again != nullptr && printed(again) == text);
  free(again);
  return 0;
}
