/*
 * Feeds text to the shell parser and compares what comes back. For accepted text, dump() prints
 * the tree as one string, and all_inside() walks the same tree to check that its records and texts
 * lie in the one heap block that starts at the list head. Several tests then copy the tree and
 * free the original before they check the copy. For refused text, the result is null and the
 * failure's message, kind or line is compared. Inputs and expected results sit in tables that the
 * tests loop over, and whoever calls parse() releases the tree with a single free().
 */
#include <gtest/gtest.h>

#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "list.h"
#include "syntax/parse.h"
#include "syntax/tree_block.h"

namespace {

// The cast takes a list element's address as its record's address, so it holds only for records
// whose list_elem is their first member. The vector holds pointers into the tree, not copies, and
// they die with its block.
template <typename T> std::vector<T *> records(list *l) {
  std::vector<T *> all;
  for (list_elem *e = list_begin(l); e != list_end(l); e = list_next(e))
    all.push_back(reinterpret_cast<T *>(e));
  return all;
}

// Words are printed as the parser keeps them, quotes and backslashes included, so 'b c' stays one
// quoted item between commas.
std::string joined(list *words) {
  std::string out;
  for (word *w : records<word>(words))
    out += (out.empty() ? "" : ",") + std::string(w->text);
  return out;
}

// Indexed by a redirection's kind, so the order must follow the parser's enumeration: `3>|f'
// prints as 3>|f only if its kind is 3.
const char *const kOperators[] = {"<", ">", ">>", ">|", "<&", ">&", "<<"};

// Declared ahead because dump() and dump_compound() call each other: a compound command holds
// lists of commands, which may be compound again.
std::string dump(list *and_ors);

// Indexed by a command's kind. The empty first entry only keeps the others in place, as dump()
// calls dump_compound() for kinds other than COMMAND_SIMPLE.
const char *const kKinds[] = {"",      "group", "subshell", "if",      "while",
                              "until", "for",   "case",     "function"};

// A compound command's parts, e.g. if(cond[...] body[...] body[...]) for an if with an else.
std::string dump_compound(command *cmd) {
  std::string out = std::string(kKinds[cmd->kind]) + "(";
  if (cmd->name != nullptr)
    out += std::string("name:") + cmd->name + " ";
  // These are the words of the construct itself, such as the items of a for or the subject of a
  // case. dump() leaves them out for compound commands, so they appear once.
  if (!list_empty(&cmd->words))
    out += "words:" + joined(&cmd->words) + " ";
  // One kind of clause serves all constructs, and its empty lists tell them apart. An if with elif
  // and else has three clauses: two with a condition and a body, then one with a body alone,
  // printed as cond[] body[] cond[] body[] body[].
  for (clause *c : records<clause>(&cmd->clauses)) {
    if (!list_empty(&c->patterns))
      out += "pat:" + joined(&c->patterns) + " ";
    if (!list_empty(&c->condition))
      out += "cond[" + dump(&c->condition) + "] ";
    // The body is printed even when it is empty, so that a case item without commands still shows:
    // `d) ;&' gives pat:d body[];& in the tree.
    out += "body[" + dump(&c->body) + (c->falls_through ? "];& " : "] ");
  }
  // Each part above ends in a space, and the last one goes before the parenthesis closes:
  // "case(words:a " becomes "case(words:a)". The clause loop or the words must have added
  // something, or this would take the opening parenthesis.
  out.pop_back();
  return out + ")";
}

// A compact print of the tree, e.g. and_or[&](pipe[!](cmd(assign:x=1 words:echo redir:2>&1))).
std::string dump(list *and_ors) {
  std::string out;
  for (and_or *ao : records<and_or>(and_ors)) {
    out += out.empty() ? "" : " ";
    out += ao->background ? "and_or[&](" : "and_or(";
    for (pipeline *pl : records<pipeline>(&ao->pipelines)) {
      // The condition belongs to the pipeline on the right of the operator, so it is printed just
      // before that pipeline: `a && b' gives pipe(...) &&pipe(...). The first pipeline has neither
      // condition.
      out += pl->condition == RUN_IF_SUCCESS ? " &&" : pl->condition == RUN_IF_FAILURE ? " ||" : "";
      out += pl->negated ? "pipe[!](" : "pipe(";
      bool first = true;
      for (command *cmd : records<command>(&pl->commands)) {
        // Each part starts with a space, and substr(1) below drops the first one. For a command
        // with no part at all, substr(1) would throw on the empty string, so the parser must not
        // produce such a command.
        std::string parts;
        if (cmd->kind != COMMAND_SIMPLE)
          parts = " " + dump_compound(cmd);
        if (!list_empty(&cmd->assignments))
          parts += " assign:" + joined(&cmd->assignments);
        if (!list_empty(&cmd->words) && cmd->kind == COMMAND_SIMPLE)
          parts += " words:" + joined(&cmd->words);
        // The descriptor is printed even where the text leaves it out, which shows the default the
        // parser filled in: `<in' prints 0<in and `>out' prints 1>out. Only a here-document has a
        // body, shown in braces, and [literal] marks one whose delimiter was quoted.
        for (redirection *r : records<redirection>(&cmd->redirections))
          parts += " redir:" + std::to_string(r->fd) + kOperators[r->kind] + r->target +
                   (r->literal ? "[literal]" : "") +
                   (r->body != nullptr ? "{" + std::string(r->body) + "}" : "");
        out += (first ? "cmd(" : " cmd(") + parts.substr(1) + ")";
        first = false;
      }
      out += ")";
    }
    out += ")";
  }
  return out;
}

// A line the parser must take, and dump()'s print of its tree. An empty tree means a list without
// and-or lists, which is still a non-null result: blank text and a lone comment are accepted, not
// refused.
struct Accepted {
  const char *line;
  const char *tree;
};

// Words stay as typed, so the expected trees keep quotes, escapes and whole substitutions; a
// backslash and newline between words vanish, but inside a word they remain. Digits name a
// descriptor only if they are unquoted, form the whole token and touch the operator: in `a2>f
// "2">g 2 >h' none do, so all three are words and each redirection gets descriptor 1. A for
// without `in' gets "$@" as its words.
const Accepted kAccepted[] = {
    {"", ""},
    {" \t\n\n ", ""},
    {"# only a comment", ""},
    {"ls -l  /tmp", "and_or(pipe(cmd(words:ls,-l,/tmp)))"},
    {"echo 'a  b' \"c  d\" a\\ b", "and_or(pipe(cmd(words:echo,'a  b',\"c  d\",a\\ b)))"},
    {"echo a#b # rest", "and_or(pipe(cmd(words:echo,a#b)))"},
    {"a; b & c",
     "and_or(pipe(cmd(words:a))) and_or[&](pipe(cmd(words:b))) and_or(pipe(cmd(words:c)))"},
    {"a&", "and_or[&](pipe(cmd(words:a)))"},
    {"a\nb;\n\nc;",
     "and_or(pipe(cmd(words:a))) and_or(pipe(cmd(words:b))) and_or(pipe(cmd(words:c)))"},
    {"a|b | c", "and_or(pipe(cmd(words:a) cmd(words:b) cmd(words:c)))"},
    {"! a | b", "and_or(pipe[!](cmd(words:a) cmd(words:b)))"},
    {"!a !", "and_or(pipe(cmd(words:!a,!)))"},
    {"a && b || ! c", "and_or(pipe(cmd(words:a)) &&pipe(cmd(words:b)) ||pipe[!](cmd(words:c)))"},
    {"a &&\n # note\n b |\n c", "and_or(pipe(cmd(words:a)) &&pipe(cmd(words:b) cmd(words:c)))"},
    {"x=1 y=\"a b\" cmd z=2", "and_or(pipe(cmd(assign:x=1,y=\"a b\" words:cmd,z=2)))"},
    {"x=1 >f y=2", "and_or(pipe(cmd(assign:x=1,y=2 redir:1>f)))"},
    {"_a1= '1'=x a-b=c", "and_or(pipe(cmd(assign:_a1= words:'1'=x,a-b=c)))"},
    {"x=1 if then", "and_or(pipe(cmd(assign:x=1 words:if,then)))"},
    {"echo if 'fi' \\{", "and_or(pipe(cmd(words:echo,if,'fi',\\{)))"},
    {"'if' x; \"{\"", "and_or(pipe(cmd(words:'if',x))) and_or(pipe(cmd(words:\"{\")))"},
    {"<in >out 2>>log 3>|f 0<&3 2>&1 >&- 12<&-",
     "and_or(pipe(cmd(redir:0<in redir:1>out redir:2>>log redir:3>|f redir:0<&3 redir:2>&1 "
     "redir:1>&- redir:12<&-)))"},
    {"cat< f>g", "and_or(pipe(cmd(words:cat redir:0<f redir:1>g)))"},
    {"a2>f \"2\">g 2 >h", "and_or(pipe(cmd(words:a2,\"2\",2 redir:1>f redir:1>g redir:1>h)))"},
    {"echo > 'a b' x", "and_or(pipe(cmd(words:echo,x redir:1>'a b')))"},
    {"echo $HOME ${x}y ${10} ${@} ${?} ${#} $ $$ a$",
     "and_or(pipe(cmd(words:echo,$HOME,${x}y,${10},${@},${?},${#},$,$$,a$)))"},
    {"echo $((1 + (2) * $(a) ))x \"$((x))\" $(( `b` ))",
     "and_or(pipe(cmd(words:echo,$((1 + (2) * $(a) ))x,\"$((x))\",$(( `b` )))))"},
    {"echo $(a | b; c) x$(d)y", "and_or(pipe(cmd(words:echo,$(a | b; c),x$(d)y)))"},
    {"echo \"$(echo \")\")\" $( ) $(a;)",
     "and_or(pipe(cmd(words:echo,\"$(echo \")\")\",$( ),$(a;))))"},
    {"echo $(echo a # )\n)", "and_or(pipe(cmd(words:echo,$(echo a # )\n))))"},
    {"echo `a | b` \"`c`\" `echo \\`d\\``",
     "and_or(pipe(cmd(words:echo,`a | b`,\"`c`\",`echo \\`d\\``)))"},
    {"echo \"a\\\"b;|\" 'c\\'", "and_or(pipe(cmd(words:echo,\"a\\\"b;|\",'c\\')))"},
    {"echo a\\\nb \\\n c", "and_or(pipe(cmd(words:echo,a\\\nb,c)))"},
    {"echo a\\;b \\|\\& \\<x\\>", "and_or(pipe(cmd(words:echo,a\\;b,\\|\\&,\\<x\\>)))"},
    {"cat <<E 2<<-'F'; x\nline $a\nE\n\t\tline\n\tF\ny",
     "and_or(pipe(cmd(words:cat redir:0<<E{line $a\n} redir:2<<'F'[literal]{line\n}))) "
     "and_or(pipe(cmd(words:x))) and_or(pipe(cmd(words:y)))"},
    {"for i in a\ndo cat <<\\E\n$i\nE\ndone",
     "and_or(pipe(cmd(for(name:i words:a body[and_or(pipe(cmd(words:cat "
     "redir:0<<\\E[literal]{$i\n})))]))))"},
    {"echo $(cat <<E\n)\nE\n)", "and_or(pipe(cmd(words:echo,$(cat <<E\n)\nE\n))))"},
    {"in; >f for", "and_or(pipe(cmd(words:in))) and_or(pipe(cmd(words:for redir:1>f)))"},
    {"{ a; b\n} >f", "and_or(pipe(cmd(group(body[and_or(pipe(cmd(words:a))) "
                     "and_or(pipe(cmd(words:b)))]) redir:1>f)))"},
    {"! (a) | (b)&", "and_or[&](pipe[!](cmd(subshell(body[and_or(pipe(cmd(words:a)))])) "
                     "cmd(subshell(body[and_or(pipe(cmd(words:b)))]))))"},
    {"if a; then b; elif c\nthen d; else e; fi",
     "and_or(pipe(cmd(if(cond[and_or(pipe(cmd(words:a)))] body[and_or(pipe(cmd(words:b)))] "
     "cond[and_or(pipe(cmd(words:c)))] body[and_or(pipe(cmd(words:d)))] "
     "body[and_or(pipe(cmd(words:e)))]))))"},
    {"while a; do b; done; until a\ndo b\ndone",
     "and_or(pipe(cmd(while(cond[and_or(pipe(cmd(words:a)))] body[and_or(pipe(cmd(words:b)))])))) "
     "and_or(pipe(cmd(until(cond[and_or(pipe(cmd(words:a)))] body[and_or(pipe(cmd(words:b)))]))))"},
    {"for i in a 'b c'; do d; done; for j do e; done",
     "and_or(pipe(cmd(for(name:i words:a,'b c' body[and_or(pipe(cmd(words:d)))])))) "
     "and_or(pipe(cmd(for(name:j words:\"$@\" body[and_or(pipe(cmd(words:e)))]))))"},
    {"case $x in (a|b) c;; d) ;& *) e\nesac",
     "and_or(pipe(cmd(case(words:$x pat:a,b body[and_or(pipe(cmd(words:c)))] pat:d body[];& "
     "pat:* body[and_or(pipe(cmd(words:e)))]))))"},
    {"case a in esac", "and_or(pipe(cmd(case(words:a))))"},
    {"f() { a; } 2>f",
     "and_or(pipe(cmd(function(name:f body[and_or(pipe(cmd(group(body[and_or(pipe(cmd(words:a)))]) "
     "redir:2>f)))]))))"},
    {"echo $(case a in a) b;; esac)", "and_or(pipe(cmd(words:echo,$(case a in a) b;; esac))))"},
    {"! { a; } && (b) || c",
     "and_or(pipe[!](cmd(group(body[and_or(pipe(cmd(words:a)))]))) "
     "&&pipe(cmd(subshell(body[and_or(pipe(cmd(words:b)))]))) ||pipe(cmd(words:c)))"},
};

// The and-or lists' texts, then each pipeline's, for job notices.
struct Texts {
  const char *line;
  // Each and-or list's text comes first and is followed by its own pipelines' texts, before the
  // next list begins.
  std::vector<std::string> texts;
};

// In the first line, the `&' ends the first list and belongs to no text, nor does the comment.
// That list gives its own text and those of two pipelines, and `d' appears twice, as a list and as
// its only pipeline. Spaces inside a text are kept; those around it are not.
const Texts kTexts[] = {
    {"  a  |  b &&  ! c  & d # e", {"a  |  b &&  ! c", "a  |  b", "! c", "d", "d"}},
    {"x=1 >f;", {"x=1 >f", "x=1 >f"}},
};

// A line the parser must refuse, and the complete message it must give.
struct Refused {
  const char *line;
  const char *message;
};

// A `near' message names the token at which parsing stopped. Where a command or a target is still
// due and the text ends, that token is called `newline', as for `a >'; an operator such as `|' at
// the end has a message of its own. Commands inside a substitution are parsed along with the line,
// so `echo $(a | | b)' is refused for the same token as `a | | b'.
const Refused kRefused[] = {
    {"a; then", "near unexpected token `then'"},
    {"a | while", "end of file unexpected (expecting `do')"},
    {"a && }", "near unexpected token `}'"},
    {"if then a; fi", "near unexpected token `then'"},
    {"if a; then b; fi c", "near unexpected token `c'"},
    {"{ }", "near unexpected token `}'"},
    {"{ a; } (b)", "near unexpected token `('"},
    {"( )", "near unexpected token `)'"},
    {"while a; b; done", "near unexpected token `done'"},
    {"for 1 in a; do b; done", "bad for loop variable"},
    {"for i in a | b; do c; done", "near unexpected token `|'"},
    {"case a in b) c;; d", "end of file unexpected (expecting `)')"},
    {"case a in b) c; esac d", "near unexpected token `d'"},
    {"a;; b", "near unexpected token `;;'"},
    {"1f() { a; }", "bad function name `1f'"},
    {"f() a", "a function's body must be a compound command"},
    {"a=(1)", "arrays are not supported"},
    {"((a))", "`((' is not supported"},
    {"a <(b)", "process substitution is not supported"},
    {"[[ x ]]", "reserved word `[[' is not supported"},
    {"function f", "reserved word `function' is not supported"},
    {"! ! a", "near unexpected token `!'"},
    {"a | ! b", "near unexpected token `!'"},
    {"!", "near unexpected token `newline'"},
    {"! ;", "near unexpected token `;'"},
    {"a (b)", "near unexpected token `b'"},
    {"echo $$(a)", "near unexpected token `('"},
    {"echo a(b)", "near unexpected token `('"},
    {"a )", "near unexpected token `)'"},
    {"cat <<EOF", "here-document ends before its delimiter `EOF'"},
    {"cat <<-EOF\n\tx\n EOF", "here-document ends before its delimiter `EOF'"},
    {"cat <<E; cat <<F\nE\n", "here-document ends before its delimiter `F'"},
    {"cat <<", "near unexpected token `newline'"},
    {"cat <<<x", "`<<<' here-strings are not supported"},
    {"cat <>f", "`<>' redirections are not supported"},
    {"a &>f", "`&>' redirections are not supported"},
    {"a |& b", "`|&' pipes are not supported"},
    {"echo $((1+2)", "missing '))'"},
    {"echo \"$((1\"", "unterminated arithmetic expansion"},
    {"echo $(( $(a ))", "missing '))'"},
    {"echo ${x/a/b}", "parameter operator `/' is not supported"},
    {"a >&b", "bad descriptor number `b'"},
    {"a <&'x'", "bad descriptor number `'x''"},
    {"echo ${x:1}", "parameter operator `:' is not supported"},
    {"echo ${x^}", "parameter operator `^' is not supported"},
    {"echo ${!x}", "parameter operator `!' is not supported"},
    {"echo ${#x-y}", "bad substitution"},
    {"echo ${x:-${y}", "unterminated parameter expansion"},
    {"echo ${}", "bad substitution"},
    {"echo ${1a}", "bad substitution"},
    {"echo ${a b}", "bad substitution"},
    {"echo ${x", "unterminated parameter expansion"},
    {"a |", "unexpected end of line after `|'"},
    {"a &&", "unexpected end of line after `&&'"},
    {"a ||\n", "unexpected end of line after `||'"},
    {"a | # c", "unexpected end of line after `|'"},
    {"; a", "near unexpected token `;'"},
    {"a; ;", "near unexpected token `;'"},
    {"a;;", "near unexpected token `;;'"},
    {"a & ;", "near unexpected token `;'"},
    {"a\n;", "near unexpected token `;'"},
    {"| a", "near unexpected token `|'"},
    {"a | | b", "near unexpected token `|'"},
    {"&& a", "near unexpected token `&&'"},
    {"a || && b", "near unexpected token `&&'"},
    {"& a", "near unexpected token `&'"},
    {"a >", "near unexpected token `newline'"},
    {"a >&", "near unexpected token `newline'"},
    {"a > ;", "near unexpected token `;'"},
    {"a > | b", "near unexpected token `|'"},
    {"a < > b", "near unexpected token `>'"},
    {"a > # c", "near unexpected token `newline'"},
    {"a >2>f", "near unexpected token `2'"},
    {"a 99999999999>f", "file descriptor out of range: 99999999999"},
    {"echo 'open", "unterminated quote"},
    {"echo \"open\\\"", "unterminated quote"},
    {"echo \"a\\", "unterminated quote"},
    {"echo $(a", "unterminated command substitution"},
    {"echo $(a # )", "unterminated command substitution"},
    {"echo `a", "unterminated command substitution"},
    {"echo `a\\`", "unterminated command substitution"},
    {"echo \\", "trailing backslash"},
    {"echo $(a | | b)", "near unexpected token `|'"},
    {"echo $(a |)", "near unexpected token `)'"},
    {"echo \"$(if x)\"", "near unexpected token `)'"},
    {"echo `a <<x`", "here-document ends before its delimiter `x'"},
    {"echo `echo \\`a |\\``", "unexpected end of line after `|'"},
    {"echo `echo \\$(x`", "unterminated command substitution"},
};

// `block' must be the very pointer malloc returned, since malloc_usable_size() takes no other. The
// size it gives may exceed what was asked for, so this tests against the allocation, not the
// requested length. A range that ends exactly at the block's end is inside.
bool inside(const void *block, const void *p, size_t size) {
  const char *start = static_cast<const char *>(block);
  const char *c = static_cast<const char *>(p);
  return c >= start && c + size <= start + malloc_usable_size(const_cast<void *>(block));
}

bool text_inside(const void *block, const char *text) {
  // The first byte is tested before strlen() runs, so a text that starts outside the block is not
  // read. The second test then covers the whole text with its NUL.
  return inside(block, text, 1) && inside(block, text, strlen(text) + 1);
}

// Whether `text` and the notes of its command substitutions' ends lie inside the block.
bool noted_inside(const void *block, const char *text) {
  unsigned count;
  const unsigned *ends = substitution_ends(text, &count);
  // The byte just before the text has to lie in the block as well. The array of ends is looked at
  // only when there are some, so its pointer does not matter for a count of zero.
  return text_inside(block, text) && inside(block, text - 1, 1) &&
         (count == 0 || inside(block, ends, count * sizeof *ends));
}

// Whether every record, text and note of the tree lies inside its block.
bool all_inside(list *block, list *and_ors) {
  // Once false, `ok' stays false, and the && chains skip the remaining tests, though the loops
  // still run to the end. The lambda shares it by reference.
  bool ok = true;
  auto words_inside = [&](list *words) {
    for (word *w : records<word>(words))
      ok = ok && inside(block, w, sizeof *w) && noted_inside(block, w->text);
  };
  for (and_or *ao : records<and_or>(and_ors)) {
    ok = ok && inside(block, ao, sizeof *ao) && text_inside(block, ao->text);
    for (pipeline *pl : records<pipeline>(&ao->pipelines)) {
      ok = ok && inside(block, pl, sizeof *pl) && text_inside(block, pl->text);
      for (command *cmd : records<command>(&pl->commands)) {
        ok = ok && inside(block, cmd, sizeof *cmd);
        words_inside(&cmd->assignments);
        words_inside(&cmd->words);
        for (redirection *r : records<redirection>(&cmd->redirections))
          ok = ok && inside(block, r, sizeof *r) && noted_inside(block, r->target) &&
               (r->body == nullptr || text_inside(block, r->body));
        ok = ok && (cmd->name == nullptr || text_inside(block, cmd->name));
        for (clause *c : records<clause>(&cmd->clauses)) {
          ok = ok && inside(block, c, sizeof *c);
          words_inside(&c->patterns);
          // The bodies and conditions are lists within the same allocation, so the recursion
          // passes on the outer `block' and changes only the list to walk.
          ok = ok && all_inside(block, &c->condition) && all_inside(block, &c->body);
        }
      }
    }
  }
  return ok;
}

// The list head that the parser returns is also the start of the allocation, so one pointer serves
// as both. That is also why free() on it releases the whole tree.
bool all_inside(list *and_ors) {
  return all_inside(and_ors, and_ors);
}

// The length goes along with the data, so a NUL inside the string reaches the parser instead of
// ending the text. The caller owns the tree; without a `failure' a refusal shows only as null.
list *parse(const std::string &line, parse_failure *failure = nullptr) {
  return parse_line(line.data(), line.size(), failure);
}

TEST(KivshParse, BuildsTheTreeOfListsPipelinesAndCommandsInOneBlockThatCopies) {
  for (const Accepted &c : kAccepted) {
    SCOPED_TRACE(c.line);
    parse_failure failure = {};
    list *and_ors = parse(c.line, &failure);
    // An assertion rather than an expectation: dump() would follow the null pointer. The parser's
    // message tells why the line was refused.
    ASSERT_NE(and_ors, nullptr) << failure.message;
    EXPECT_EQ(dump(and_ors), c.tree);
    EXPECT_TRUE(all_inside(and_ors));
    list *copy = parse_copy(and_ors);
    // Freeing the original first makes the checks below tell: a pointer the copy still had into
    // the old block would lie outside the new one.
    free(and_ors);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(dump(copy), c.tree);
    EXPECT_TRUE(all_inside(copy));
    free(copy);
  }
}

// Lines take one of several ways into their block by their length and the size of their tree
// (short ones straight into it, when the tree fits): the same tree every way.
TEST(KivshParse, BuildsLongLinesAsShortOnes) {
  struct repeated {
    std::string command, tree;
    // How many times the command is repeated in a line, one line for each count.
    std::vector<size_t> counts;
  };
  // The counts set line length and tree size apart. The first command has 14 characters, so 3000
  // of them joined by semicolons make a line of 44,999, while 32 times `a' is only 63 characters
  // but 32 and-or lists.
  const repeated kRepeated[] = {
      {"x=1 a 'b c' >f", "and_or(pipe(cmd(assign:x=1 words:a,'b c' redir:1>f)))", {1, 100, 3000}},
      {"a", "and_or(pipe(cmd(words:a)))", {4, 32}}, // 32: a short line whose tree is large
      {"a && b || c",
       "and_or(pipe(cmd(words:a)) &&pipe(cmd(words:b)) ||pipe(cmd(words:c)))",
       {1, 100, 3000}},
  };
  for (const repeated &r : kRepeated) {
    for (size_t count : r.counts) {
      std::string line, expected;
      for (size_t i = 0; i < count; i++) {
        // The semicolon goes between commands and not after the last one: `a' four times gives
        // "a;a;a;a", whose expected tree is four copies joined by spaces.
        line += r.command + (i + 1 < count ? ";" : "");
        expected += (i > 0 ? " " : "") + r.tree;
      }
      // A line may run to tens of thousands of characters, so a failure shows only its start.
      SCOPED_TRACE(line.substr(0, 40));
      list *and_ors = parse(line);
      ASSERT_NE(and_ors, nullptr);
      EXPECT_EQ(dump(and_ors), expected);
      EXPECT_TRUE(all_inside(and_ors));
      list *copy = parse_copy(and_ors);
      free(and_ors);
      EXPECT_EQ(dump(copy), expected);
      EXPECT_TRUE(all_inside(copy));
      free(copy);
    }
  }
}

// `text`, then the offset of each command substitution's end the parser noted in it after a |.
std::string noted(const char *text) {
  std::string out = text;
  unsigned count;
  const unsigned *ends = substitution_ends(text, &count);
  // Offsets count from the start of the word, and each is that of the closing character itself: in
  // `x$(d)y' the parenthesis is at 4, which gives "x$(d)y|4".
  for (unsigned i = 0; i < count; i++)
    out += "|" + std::to_string(ends[i]);
  return out;
}

// The assignments, words and redirection targets of the last and-or list's commands, noted.
std::string noted_words(list *and_ors) {
  std::string out;
  auto note = [&out](const char *text) { out += (out.empty() ? "" : " ") + noted(text); };
  // Only the last list is read, so that a test can put other commands in front without changing
  // the result. The text must therefore hold at least one command.
  and_or *ao = list_entry(list_back(and_ors), and_or, elem);
  for (pipeline *pl : records<pipeline>(&ao->pipelines))
    for (command *cmd : records<command>(&pl->commands)) {
      for (word *w : records<word>(&cmd->assignments))
        note(w->text);
      for (word *w : records<word>(&cmd->words))
        note(w->text);
      for (redirection *r : records<redirection>(&cmd->redirections))
        note(r->target);
    }
  return out;
}

// Each word notes where its own command substitutions end (those in double quotes too, not those
// inside another), whichever way its line goes into the block, and its copy notes the same.
TEST(KivshParse, NotesWhereTheCommandSubstitutionsOfEachWordEnd) {
  // Ends are listed in the order in which their constructs open. An arithmetic expansion is noted
  // at the first of its two closing parentheses, and those inside it are noted as well: `$(( $(a)
  // + `b` ))$(c)' gives 15 for the whole, then 7 and 13 for the inner ones, then 20. Nothing
  // inside a command substitution is listed, and in `$$(a)' the second $ belongs to $$, so no
  // substitution opens there.
  const struct {
    const char *line, *noted;
  } cases[] = {
      {"echo $(a | b; c) x$(d)y", "echo $(a | b; c)|10 x$(d)y|4"},
      {"echo \"$(echo \")\")\"x`a`", "echo \"$(echo \")\")\"x`a`|11|16"},
      {"echo $(a $(b) `c`)`d`", "echo $(a $(b) `c`)`d`|12|15"},
      {"echo `echo \\`d\\``", "echo `echo \\`d\\``|11"},
      {"x=$(a) b >$(c) 2>\"`d`\"", "x=$(a)|5 b $(c)|3 \"`d`\"|3"},
      {"echo 'a$(b)' \\`c \"\\$(d\"", "echo 'a$(b)' \\`c \"\\$(d\""},
      {"echo \"$$(a)\"$(b)", "echo \"$$(a)\"$(b)|10"},
      {"echo $(( $(a) + `b` ))$(c)", "echo $(( $(a) + `b` ))$(c)|15|7|13|20"},
      {"x=$(($((1)) * 2))", "x=$(($((1)) * 2))|15|9"},
      {"cat <<$(a)E\nbody\n$(a)E", "cat $(a)E|3"},
  };
  // This prefix makes the line longer than kDirectLength while adding just one small command to
  // the tree.
  const std::string kScratch = ": " + std::string(kDirectLength, 'p') + ";";
  // This prefix is 6000 characters with 3000 and-or lists, so here the tree is large too.
  std::string measured;
  for (int i = 0; i < 3000; i++)
    measured += "a;";
  for (const auto &c : cases)
    for (const std::string &before : {std::string(), kScratch, measured}) {
      // The case comes last on the line because noted_words() reads the last and-or list. Its
      // offsets are relative to each word, so the same result is expected after every prefix.
      SCOPED_TRACE(before.substr(0, 10) + c.line);
      list *and_ors = parse(before + c.line);
      ASSERT_NE(and_ors, nullptr);
      EXPECT_EQ(noted_words(and_ors), c.noted);
      EXPECT_TRUE(all_inside(and_ors));
      list *copy = parse_copy(and_ors);
      free(and_ors);
      EXPECT_EQ(noted_words(copy), c.noted);
      EXPECT_TRUE(all_inside(copy));
      free(copy);
    }
}

// A word may have more command substitutions than a byte counts.
TEST(KivshParse, NotesEveryCommandSubstitutionOfAWordWithMany) {
  // The counts lie on both sides of 255, the most that one byte holds, and well past it.
  for (unsigned count : {254u, 255u, 256u, 1000u}) {
    std::string word, expected;
    for (unsigned i = 0; i < count; i++) {
      word += "$(a)";
      // Each "$(a)" takes four characters and closes on its fourth, so the ends are 3, 7, 11 and
      // so on. For i = 64 the offset is 259, so the offsets outgrow a byte before the count does.
      expected += "|" + std::to_string(4 * i + 3);
    }
    list *and_ors = parse("echo " + word);
    ASSERT_NE(and_ors, nullptr);
    EXPECT_EQ(noted_words(and_ors), "echo " + word + expected) << count;
    EXPECT_TRUE(all_inside(and_ors));
    free(and_ors);
  }
}

TEST(KivshParse, KeepsTheTrimmedTextOfEachAndOrListAndPipeline) {
  for (const Texts &c : kTexts) {
    SCOPED_TRACE(c.line);
    list *and_ors = parse(c.line);
    ASSERT_NE(and_ors, nullptr);
    std::vector<std::string> texts;
    for (and_or *ao : records<and_or>(and_ors)) {
      // The list's text goes in ahead of its pipelines' texts, in the order the table expects.
      texts.push_back(ao->text);
      for (pipeline *pl : records<pipeline>(&ao->pipelines))
        texts.push_back(pl->text);
    }
    EXPECT_EQ(texts, c.texts);
    free(and_ors);
  }
}

TEST(KivshParse, RefusesWhatItDoesNotSupportNamingTheConstruct) {
  for (const Refused &c : kRefused) {
    SCOPED_TRACE(c.line);
    parse_failure failure = {};
    // A refusal gives null and leaves nothing to free; what went wrong is in `failure'.
    EXPECT_EQ(parse(c.line, &failure), nullptr);
    EXPECT_STREQ(failure.message, c.message);
  }
}

// Whether `text` holds an operator character that is neither quoted nor escaped, nor inside a
// command substitution (whose operators are its commands'; the parser has checked them).
bool has_bare_operator(const char *text) {
  // Holds the quote character that is open, or 0 outside quotes.
  char quote = 0;
  for (const char *c = text; *c != '\0'; c++) {
    // This comes before the test for an open quote because a substitution also works inside double
    // quotes, where its own quotes must not close the outer ones. In single quotes $( is plain
    // text.
    if (*c == '$' && c[1] == '(' && quote != '\'') {
      // Starts on the $ with depth 0 and stops on the parenthesis that brings the depth back to 0,
      // which the outer loop then steps over. For `$((1))' the depth goes 1, 2, 1, 0. Running into
      // the end of the text counts as a bare operator.
      for (int depth = 0; *c != '\0' && !(*c == ')' && --depth == 0); c++)
        depth += *c == '(';
      if (*c == '\0')
        return true;
    } else if (*c == '`' && quote != '\'') {
      // An escaped character is skipped with its backslash, so the \` of a nested substitution
      // does not end this one.
      for (c++; *c != '\0' && *c != '`'; c++)
        c += *c == '\\' && c[1] != '\0';
      if (*c == '\0')
        return true;
    } else if (quote != 0) {
      // A backslash escapes the next character only in double quotes; in single quotes it is
      // plain, so 'c\' ends at its second quote.
      if (*c == quote)
        quote = 0;
      else if (quote == '"' && *c == '\\' && c[1] != '\0')
        c++;
    } else if (*c == '\\' && c[1] != '\0') {
      // Steps over the escaped character. The test for c[1] above keeps a backslash at the very
      // end from carrying the loop past the NUL.
      c++;
    } else if (*c == '\'' || *c == '"') {
      quote = *c;
    } else if (strchr("|&;<>()\n", *c) != nullptr) {
      return true;
    }
  }
  return false;
}

// Every operator, bare, quoted, escaped and squeezed between words: either the line is refused or
// no word or target of its commands holds the operator unquoted.
TEST(KivshParse, NoWordEverHoldsAnUnquotedOperator) {
  const char *const operators[] = {"|",  "||", "&",  "&&", ";", ";;", "<",  ">",  ">>", "<&", ">&",
                                   ">|", "<>", "<<", "(",  ")", "&>", "|&", "2>", "!",  "\n"};
  // Each @ stands for the operator. Twelve shapes with 21 operators give 252 lines.
  const char *const shapes[] = {"echo @",     "echo @x",   "echo x@",          "echo x@y",
                                "echo x @ y", "@ echo",    "echo '@' \"@\" x", "echo \\@x",
                                "x=@ echo",   "echo >@ x", "echo $(a@b)x",     "echo `a@b`x"};
  for (const char *shape : shapes)
    for (const char *op : operators) {
      std::string line = shape;
      // Replaces every @ in the shape, so `echo '@' "@" x' becomes `echo '|' "|" x'. The loop ends
      // because no operator contains an @.
      for (size_t at; (at = line.find('@')) != std::string::npos;)
        line.replace(at, 1, op);
      SCOPED_TRACE(line);
      list *and_ors = parse(line);
      // A refusal is a good outcome here; only the accepted lines have words to check.
      if (and_ors == nullptr)
        continue;
      for (and_or *ao : records<and_or>(and_ors))
        for (pipeline *pl : records<pipeline>(&ao->pipelines))
          for (command *cmd : records<command>(&pl->commands)) {
            for (list *words : {&cmd->assignments, &cmd->words})
              for (word *w : records<word>(words))
                EXPECT_FALSE(has_bare_operator(w->text)) << w->text;
            for (redirection *r : records<redirection>(&cmd->redirections))
              EXPECT_FALSE(has_bare_operator(r->target)) << r->target;
          }
      free(and_ors);
    }
}

// The shell goes by the kind of a refusal (a trailing backslash joins the next line of a script)
// and names the line of the text it was found on.
TEST(KivshParse, RefusalsCarryTheirKindAndLine) {
  // Lines count from 0, so the number equals the newlines before the place of the error: in "echo
  // a\n\necho $(b" two precede the open substitution. An error inside a substitution counts from
  // the start of the whole text.
  const struct {
    const char *line;
    parse_error code;
    size_t at_line;
  } cases[] = {
      {"echo a \\", PARSE_TRAILING_BACKSLASH, 0},
      {"echo a\necho b \\", PARSE_TRAILING_BACKSLASH, 1},
      {"echo 'a", PARSE_UNTERMINATED, 0},
      {"echo a\n\necho $(b", PARSE_UNTERMINATED, 2},
      {"echo a\n[[ b ]]", PARSE_UNSUPPORTED, 1},
      {"echo a\nif b", PARSE_OPEN_COMPOUND, 1},
      {"echo a\necho \"$([[ -e ]])\"", PARSE_UNSUPPORTED, 1},
      {"echo a |", PARSE_UNFINISHED, 0},
      {"echo a\nfi", PARSE_UNEXPECTED, 1},
      {"echo\n;;", PARSE_UNEXPECTED, 1},
      {"echo ${}", PARSE_BAD_SUBSTITUTION, 0},
      {"echo 99999999999>f", PARSE_OUT_OF_RANGE, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    parse_failure failure = {};
    EXPECT_EQ(parse(c.line, &failure), nullptr);
    EXPECT_EQ(failure.code, c.code);
    EXPECT_EQ(failure.line, c.at_line);
  }
  parse_failure failure = {};
  // Kept out of the table, whose lines are C strings and would end at the NUL. The explicit length
  // of 14 takes in the NUL and the b after it.
  EXPECT_EQ(parse(std::string("echo a\necho \0b", 14), &failure), nullptr);
  EXPECT_EQ(failure.code, PARSE_NUL_BYTE);
  EXPECT_EQ(failure.line, 1u);
}

TEST(KivshParse, RefusesANulByteAndReadsOnlyTheGivenLength) {
  parse_failure failure = {};
  EXPECT_EQ(parse(std::string("echo a\0b", 8), &failure), nullptr);
  EXPECT_STREQ(failure.message, "NUL byte in line");
  // Seven characters are "echo ab", so the pipe and the c after it must not be read.
  list *and_ors = parse_line("echo ab|c", 7, nullptr);
  ASSERT_NE(and_ors, nullptr);
  EXPECT_EQ(dump(and_ors), "and_or(pipe(cmd(words:echo,ab)))");
  free(and_ors);
}

// A text that ends inside a construct is unfinished, so that the reader may join the next line
// to it; other errors, and a substitution closed before its commands end, are not.
TEST(KivshParse, TellsAnUnfinishedTextFromAWrongOne) {
  // What matters is whether more text could still complete the line. `echo $(if a' may go on, but
  // in `echo `if a`' the closing backquote is already there, and in `if a; fi' the fi comes where
  // a then is due.
  const struct {
    const char *line;
    bool unfinished;
  } cases[] = {
      {"if a", true},
      {"if a; then b", true},
      {"while a; do", true},
      {"for i in a", true},
      {"for i", true},
      {"case a in", true},
      {"case a in b) c;;", true},
      {"{ a;", true},
      {"(a", true},
      {"f()", true},
      {"a |", true},
      {"a &&", true},
      {"echo 'a", true},
      {"echo \"a", true},
      {"echo $(a", true},
      {"echo $(if a", true},
      {"echo a\\", true},
      {"a; then", false},
      {"if a; fi", false},
      {"echo `if a`", false},
      {"echo $(a))", false},
      {"a )", false},
      {"f() a", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    parse_failure failure = {};
    EXPECT_EQ(parse(c.line, &failure), nullptr);
    EXPECT_EQ(parse_unfinished(failure), c.unfinished) << failure.message;
  }
}

// A line joined to an open compound command can close it only if it holds a closing word or a
// ), or joins the next line to it; other lines need no new parse.
TEST(KivshParse, TellsWhichLinesMayCloseAnOpenCompoundCommand) {
  // The answer is a quick guess from the line alone and may be true too often: `echo fi' closes
  // nothing, yet counts. Closing words must stand alone, so `done_' and `{a}' do not count, while
  // `done<f' does because the operator ends the word.
  const struct {
    const char *line;
    bool may_close;
  } cases[] = {
      {"  x=1", false},
      {"echo file done_ idea", false},
      {"echo {a}", false},
      {"fi", true},
      {"  done | sort", true},
      {"esac;", true},
      {"}", true},
      {"a) b;;", true},
      {"echo 'a fi'", false},
      {"b\"", false},
      {"fi\\", true},
      {"x; done", true},
      {"echo fi", true},
      {"", false},
      {"done<f", true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse_line_may_close(c.line, strlen(c.line)), c.may_close) << c.line;
}

// A line of an open compound command that may open a quote or a here-document is parsed again,
// so that what the next line continues is known.
TEST(KivshParse, TellsWhichLinesMayOpenAQuoteOrABody) {
  // A single quote character is enough, even one that may close a quote, as in `b"'. For
  // here-documents it takes `<<'; a lone `<' opens nothing that goes on to the next line.
  const struct {
    const char *line;
    bool may_open;
  } cases[] = {
      {"echo a b", false}, {"echo 'a", true},  {"b\"", true},
      {"cat <<E", true},   {"cat < f", false}, {"", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse_line_may_open(c.line, strlen(c.line)), c.may_open) << c.line;
}

} // namespace
