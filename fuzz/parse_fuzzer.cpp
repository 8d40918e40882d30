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

// The bounds are half-open: start is the block's first byte and end is one past its last.
struct block {
  const char *start;
  const char *end;
};

// Unlike assert, this stays in force when NDEBUG is defined, and the fuzzer records the abort as a
// crash with the input that led to it.
void require(bool condition) {
  if (!condition)
    abort();
}

void require_inside(const block &b, const void *p, size_t size) {
  const char *c = static_cast<const char *>(p);
  require(c >= b.start && c + size <= b.end);
}

void require_text_inside(const block &b, const char *text) {
  // The first byte is checked before strlen reads it; the next check then covers the terminating
  // null too, so "ab" needs three bytes.
  require_inside(b, text, 1);
  require_inside(b, text, strlen(text) + 1);
}

// The members of `l`, a list inside `b`, after checking its links; `nonempty` when it must be.
template <typename T>
void for_each(const block &b, list *l, bool nonempty,
              void (*visit)(const block &, T *, bool first, std::string *), std::string *out) {
  list_elem *prev = list_head(l);
  // Each element is checked to lie in the block before its links are read. The cast to T relies on
  // the list element being at the very start of the record.
  for (list_elem *e = list_begin(l); e != list_end(l); e = list_next(e)) {
    require_inside(b, e, sizeof(T));
    require(e->prev == prev);
    visit(b, reinterpret_cast<T *>(e), prev == list_head(l), out);
    prev = e;
  }
  // The loop checks forward and backward links against each other; this closes the chain at the
  // tail. In an empty list prev is still the head.
  require(list_rbegin(l) == prev && (!nonempty || prev != list_head(l)));
}

// Indexed by a redirection's kind, so the order must follow the enum from REDIRECT_INPUT to
// REDIRECT_HERE; print_redirection checks that range before it looks here.
const char *const kOperators[] = {"<", ">", ">>", ">|", "<&", ">&", "<<"};

// The here-document bodies printed so far whose lines are still to come after the next newline,
// each with its delimiter line.
std::string pending_bodies;

// The delimiter a here-document's word makes, and whether any of it was quoted.
std::string delimiter_of(const char *word, bool *quoted) {
  std::string delimiter;
  char quote = 0;
  *quoted = false;
  for (const char *c = word; *c != '\0'; c++) {
    // A quote of the other sort inside quotes falls through to the last branch and is kept: "a'b"
    // makes a'b, while E"O"F makes EOF with *quoted set.
    if (quote == 0 && (*c == '\'' || *c == '"'))
      quote = *c, *quoted = true;
    else if (*c == quote)
      quote = 0;
    else if (*c == '\\' && quote != '\'' && c[1] != '\0')
      *quoted = true, delimiter += *++c;
    else
      delimiter += *c;
  }
  return delimiter;
}

void print_word(const block &b, word *w, bool, std::string *out) {
  require_text_inside(b, w->text);
  // Word texts are printed as they stand, so an empty one would leave just a space and vanish from
  // the tree when parsed again.
  require(w->text[0] != '\0');
  *out += w->text;
  *out += ' ';
}

void print_redirection(const block &b, redirection *r, bool, std::string *out) {
  require_text_inside(b, r->target);
  require(r->fd >= 0 && r->kind >= REDIRECT_INPUT && r->kind <= REDIRECT_HERE);
  require((r->body != nullptr) == (r->kind == REDIRECT_HERE));
  *out += std::to_string(r->fd) + kOperators[r->kind] + r->target + " ";
  if (r->kind == REDIRECT_HERE) {
    require_text_inside(b, r->body);
    bool quoted;
    std::string delimiter = delimiter_of(r->target, &quoted);
    require(quoted == r->literal);
    // Nothing is put between body and delimiter: a nonempty body must bring its own final newline.
    // Body "x\n" with target 'EOF' adds "x\nEOF\n".
    pending_bodies += r->body + delimiter + "\n";
  }
}

void print_and_or(const block &b, and_or *ao, bool, std::string *out);

// The list `l` of and-or lists, each ended by ; or & and a newline.
void print_list(const block &b, list *l, bool nonempty, std::string *out) {
  for_each<and_or>(b, l, nonempty, print_and_or, out);
}

void print_pattern(const block &b, word *w, bool first, std::string *out) {
  *out += first ? "" : "| ";
  print_word(b, w, first, out);
}

// An item with patterns a and b prints as "( a | b ) ", its body, then ;; or ;&. The body may be
// empty, unlike those of the other compound commands.
void print_item(const block &b, clause *c, bool, std::string *out) {
  require(list_empty(&c->condition));
  *out += "( ";
  for_each<word>(b, &c->patterns, true, print_pattern, out);
  *out += ") ";
  print_list(b, &c->body, false, out);
  *out += c->falls_through ? ";&\n" : ";;\n";
}

// The first clause of `cmd`, its only one when `only`.
clause *first_clause(const block &b, command *cmd, bool only) {
  require(!list_empty(&cmd->clauses));
  list_elem *e = list_begin(&cmd->clauses);
  require_inside(b, e, sizeof(clause));
  require(!only || list_next(e) == list_end(&cmd->clauses));
  clause *c = reinterpret_cast<clause *>(e);
  require(list_empty(&c->patterns) && !c->falls_through);
  return c;
}

void print_compound(const block &b, command *cmd, std::string *out);

void print_if_clause(const block &b, clause *c, bool first, std::string *out) {
  require(list_empty(&c->patterns) && !c->falls_through);
  // An empty condition marks the else branch, which cannot come first.
  if (list_empty(&c->condition)) {
    require(!first);
    *out += "else ";
  } else {
    *out += first ? "if " : "elif ";
    // The printed list ends its last command with a separator and newline, so the "then" after it
    // stands where a reserved word is recognised.
    print_list(b, &c->condition, true, out);
    *out += "then ";
  }
  print_list(b, &c->body, true, out);
}

void print_compound(const block &b, command *cmd, std::string *out) {
  require(list_empty(&cmd->assignments));
  require((cmd->name != nullptr) == (cmd->kind == COMMAND_FOR || cmd->kind == COMMAND_FUNCTION));
  if (cmd->name != nullptr)
    require_text_inside(b, cmd->name);
  switch (cmd->kind) {
  case COMMAND_GROUP:
  case COMMAND_SUBSHELL: {
    bool group = cmd->kind == COMMAND_GROUP;
    clause *c = first_clause(b, cmd, true);
    require(list_empty(&cmd->words) && list_empty(&c->condition));
    *out += group ? "{ " : "( ";
    print_list(b, &c->body, true, out);
    *out += group ? "} " : ") ";
    break;
  }
  case COMMAND_IF:
    require(list_empty(&cmd->words));
    // One clause per branch: if a, elif c and else make three, the third without a condition.
    for_each<clause>(b, &cmd->clauses, true, print_if_clause, out);
    *out += "fi ";
    break;
  case COMMAND_WHILE:
  case COMMAND_UNTIL: {
    clause *c = first_clause(b, cmd, true);
    require(list_empty(&cmd->words));
    *out += cmd->kind == COMMAND_WHILE ? "while " : "until ";
    print_list(b, &c->condition, true, out);
    *out += "do ";
    print_list(b, &c->body, true, out);
    *out += "done ";
    break;
  }
  case COMMAND_FOR: {
    clause *c = first_clause(b, cmd, true);
    require(list_empty(&c->condition));
    *out += std::string("for ") + cmd->name + " in ";
    // The words may be none: "in" is printed either way, and the loop then runs over nothing.
    for_each<word>(b, &cmd->words, false, print_word, out);
    *out += ";\ndo ";
    print_list(b, &c->body, true, out);
    *out += "done ";
    break;
  }
  case COMMAND_CASE:
    require(list_size(&cmd->words) == 1);
    *out += "case ";
    for_each<word>(b, &cmd->words, true, print_word, out);
    *out += "in\n";
    for_each<clause>(b, &cmd->clauses, false, print_item, out);
    *out += "esac ";
    break;
  case COMMAND_FUNCTION: {
    clause *c = first_clause(b, cmd, true);
    require(list_empty(&cmd->words) && list_empty(&c->condition) && list_size(&c->body) == 1);
    and_or *ao = reinterpret_cast<and_or *>(list_begin(&c->body));
    require_text_inside(b, ao->text);
    // Just the inner command is printed below, so a background mark, a negation or a second
    // command in these wrappers would be lost without a trace; each level is checked to hold one
    // plain element.
    require(!ao->background && list_size(&ao->pipelines) == 1);
    pipeline *pl = reinterpret_cast<pipeline *>(list_begin(&ao->pipelines));
    require(!pl->negated && list_size(&pl->commands) == 1);
    command *body = reinterpret_cast<command *>(list_begin(&pl->commands));
    require(body->kind != COMMAND_SIMPLE && body->kind != COMMAND_FUNCTION);
    *out += std::string(cmd->name) + "() ";
    print_compound(b, body, out);
    break;
  }
  // print_command handles simple commands itself and the function case refuses them as a body, so
  // arriving here means a broken tree.
  case COMMAND_SIMPLE:
    require(false);
  }
  for_each<redirection>(b, &cmd->redirections, false, print_redirection, out);
}

void print_command(const block &b, command *cmd, bool first, std::string *out) {
  if (!first)
    *out += " | ";
  if (cmd->kind != COMMAND_SIMPLE) {
    require(cmd->kind <= COMMAND_FUNCTION);
    print_compound(b, cmd, out);
    // Every compound form ends with a space, after its closing word or its last redirection; the
    // separator printed next brings its own.
    out->pop_back();
    return;
  }
  require(list_empty(&cmd->clauses) && cmd->name == nullptr);
  // Redirections first: a word after them is never taken for a reserved word or a !.
  size_t start = out->size();
  for_each<redirection>(b, &cmd->redirections, false, print_redirection, out);
  // Assignments must precede the words: after a command name, NAME=value would be read back as an
  // argument.
  for_each<word>(b, &cmd->assignments, false, print_word, out);
  for_each<word>(b, &cmd->words, false, print_word, out);
  // A simple command needs at least one redirection, assignment or word. start is taken after the
  // " | ", so that does not count.
  require(out->size() > start);
  out->pop_back();
}

void print_pipeline(const block &b, pipeline *pl, bool first, std::string *out) {
  require_text_inside(b, pl->text);
  // The first pipeline, and no later one, runs unconditionally. "a && ! b" prints as " a && ! b",
  // followed by the and-or list's ending.
  require((pl->condition == RUN_ALWAYS) == first);
  *out += pl->condition == RUN_IF_SUCCESS ? " && " : pl->condition == RUN_IF_FAILURE ? " || " : "";
  *out += pl->negated ? "! " : " ";
  for_each<command>(b, &pl->commands, true, print_command, out);
}

void print_and_or(const block &b, and_or *ao, bool, std::string *out) {
  require_text_inside(b, ao->text);
  for_each<pipeline>(b, &ao->pipelines, true, print_pipeline, out);
  *out += ao->background ? " &\n" : " ;\n";
  *out += pending_bodies;
  // An and-or list nested in a compound command may already have printed the bodies of the
  // enclosing one; clearing keeps them from being printed twice.
  pending_bodies.clear();
}

// The tree at `and_ors` as text that parses back into it, checking its layout on the way.
std::string printed(list *and_ors) {
  // The list head is itself the start of the allocation, which is why its address gives both the
  // size here and the pointer to free later.
  block b = {reinterpret_cast<const char *>(and_ors),
             reinterpret_cast<const char *>(and_ors) + malloc_usable_size(and_ors)};
  std::string out;
  for_each<and_or>(b, and_ors, false, print_and_or, &out);
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  parse_failure failure = {};
  list *and_ors = parse_line(reinterpret_cast<const char *>(data), size, &failure);
  if (and_ors == nullptr) {
    require(failure.message[0] != '\0');
    return 0;
  }
  std::string text = printed(and_ors);
  list *copy = parse_copy(and_ors);
  // The original goes before the copy is printed, so a copy still pointing into it cannot pass the
  // bounds checks.
  free(and_ors);
  require(copy != nullptr && printed(copy) == text);
  free(copy);

  list *again = parse_line(text.data(), text.size(), &failure);
  // Trees are compared by their printed form, never with the input, whose spacing and redirection
  // order may differ. The text fields of pipelines and and-or lists are checked for place but not
  // compared.
  require(again != nullptr && printed(again) == text);
  free(again);
  return 0;
}
