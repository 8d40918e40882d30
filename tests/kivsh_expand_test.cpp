/*
 * Runs shell words through expansion and compares the fields or strings that come out with tables
 * of expected results. The text goes through the real parser first: a helper keeps the parsed
 * tree, another takes one word record out of it, and the record is then expanded as a command word
 * or as an assignment. The fixture sets the global shell state, the variables and the current
 * folder again before each test, so the tables can count on them. The variable tests at the end
 * run without the fixture, and what they set stays set for the tests after them in the same
 * process.
 */
#include <gtest/gtest.h>

#include <memory>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "builtins.h"
#include "expand.h"
#include "list.h"
#include "shell.h"
#include "syntax/parse.h"
#include "syntax/tree.h"
#include "vars.h"

namespace {

// Command substitution without a child: canned output for a few commands, "[TEXT]" for any
// other, and a failure to start for "unstartable". Each command's text is kept in `ran`.
std::vector<std::string> ran;
// Called through expand_hooks in place of running a command. The text is recorded before the
// outcome is chosen, so a command that fails to start still shows up in `ran`; *output is then
// left as the caller had it.
bool canned_substitution(const std::string &text, std::string *output, int *status) {
  ran.push_back(text);
  *status = 0;
  if (text == "unstartable")
    return false;
  if (text == "echo hi")
    *output = "hi";
  else if (text == "printf 'a b'")
    *output = "a b";
  else if (text == "false")
    *output = "", *status = 1;
  else
    *output = "[" + text + "]";
  return true;
}

using fields = std::vector<std::string>;

// The shell as each test finds it: HOME, a few variables, three positional parameters (the last
// one empty), $? 7, $- s, IFS unset; the current folder a fresh one holding a.txt b.txt c.md
// .hidden and d/ with x and .y in it.
class Expansion : public testing::Test {
protected:
  // The hooks, shell, parameters and variables are global and TearDown does not restore them, so a
  // test that clears the parameters or sets IFS relies on this to undo it for the next one.
  void SetUp() override {
    expand_hooks = {canned_substitution, builtin_declares};
    var_set("HOME", "/home/u");
    var_set("x", "a b");
    var_set("y", " lead  trail ");
    var_set("e", "");
    // A pattern held in a value: it shows whether the result of an expansion is itself matched
    // against file names, as $s must be and "$s" must not.
    var_set("s", "*.txt");
    var_unset("unset");
    var_unset("IFS");
    shell.name = "kivsh-test";
    shell.option_letters = "s";
    parameters.positional = {"p1", "p 2", ""};
    shell.last_status = 7;
    shell.last_background = 0;
    // mkdtemp writes the name it chose over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folder_template[] = "/tmp/kivsh_expand_XXXXXX";
    folder = mkdtemp(folder_template);
    // Taken before the chdir below, since TearDown needs the old folder to go back to. getcwd
    // returns its own buffer on success and null on failure, hence the comparison.
    ASSERT_EQ(getcwd(previous, sizeof previous), previous);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    // A file in d/ makes the folder first. For d/.y the folder is already there and mkdir fails,
    // which does no harm; the fopen check catches a folder that is really absent.
    for (const char *file : {"a.txt", "b.txt", "c.md", ".hidden", "d/x", "d/.y"}) {
      if (strchr(file, '/') != nullptr)
        mkdir("d", 0755);
      FILE *made = fopen(file, "w");
      ASSERT_NE(made, nullptr);
      fclose(made);
    }
    ran.clear();
  }
  // Leaves the folder before removing it, so the process is not left in a folder that no longer
  // exists. If the chdir fails, the ASSERT returns early and the folder stays.
  void TearDown() override {
    ASSERT_EQ(chdir(previous), 0);
    std::string remove = "rm -rf " + folder;
    ASSERT_EQ(system(remove.c_str()), 0);
  }

  std::string folder;
  char previous[4096];
};

// The parse of `line`, freed with the test that made it.
command *parsed(const std::string &line) {
  // Static, so the trees live until the program ends: the commands and words handed out point into
  // them and must not outlive them. Growth of the vector moves the owning pointers, not the trees.
  static std::vector<std::unique_ptr<list, decltype(&free)>> trees;
  list *tree = parse_line(line.data(), line.size(), nullptr);
  if (tree == nullptr)
    return nullptr;
  trees.emplace_back(tree, free);
  // Goes down through the first and-or list, its first pipeline and that pipeline's first command;
  // whatever follows them in the line is ignored. list_entry gets from the embedded link to the
  // structure around it.
  and_or *ao = list_entry(list_begin(tree), and_or, elem);
  pipeline *pl = list_entry(list_begin(&ao->pipelines), pipeline, elem);
  return list_entry(list_begin(&pl->commands), command, elem);
}

// The record of `written` as the parser leaves it, the argument of a command; text the parser
// refuses (none here has a command substitution) comes as written, for expansion's own checks.
word parsed_word(std::string *written) {
  // The leading ":" puts the text in argument position, so v=~ is parsed as an ordinary word and
  // not as an assignment before a command. Taking the last word means `written` should hold a
  // single word.
  if (command *cmd = parsed(": " + *written))
    return *list_entry(list_back(&cmd->words), word, elem);
  word raw = {};
  // This record points into the caller's string, which therefore has to outlive it and keep its
  // buffer. The other members stay zero from the initialization above.
  raw.text = &(*written)[0];
  return raw;
}

// The fields of the words as written, one record each, in one call.
fields expand(std::vector<std::string> written, bool expect_success = true) {
  // Sized before the loop because the list links the records in place: a vector that grew while
  // being filled would move them and leave the links dangling.
  std::vector<word> records(written.size());
  list words;
  list_init(&words);
  for (size_t i = 0; i < written.size(); i++) {
    // The copied record still carries the links of the parser's list; pushing it onto `words` next
    // gives it new ones.
    records[i] = parsed_word(&written[i]);
    list_push_back(&words, &records[i].elem);
  }
  fields result;
  // The result is returned on failure as well; callers that expect failure ignore it.
  EXPECT_EQ(expand_words(&words, &result), expect_success) << written[0];
  return result;
}

// Whether the value of the assignment v=`written` expands, into *value.
bool assign(const char *written, std::string *value) {
  // The prefix makes the text a whole assignment word, and the string has to stay alive until the
  // expansion below is done, as the record may point into it.
  std::string assignment = std::string("v=") + written;
  word w = parsed_word(&assignment);
  return expand_assignment(&w, 1, value);
}

std::string assigned(const char *written) {
  // Starts with other text so that an expansion to nothing must really overwrite it: for '' the
  // expected value is "", and leaving the string alone would give "stale".
  std::string value = "stale";
  EXPECT_TRUE(assign(written, &value)) << written;
  return value;
}

// An empty `expected` means the word disappears, while {""} means it gives one empty field; the
// tables depend on the difference.
struct Case {
  const char *written;
  fields expected;
};

TEST_F(Expansion, QuotingEscapesAndParametersGiveTheseFields) {
  // Split values join the text around them: $x is "a b", so $x$x gives "a", then "b" and "a" run
  // together as "ba", then "b". $10 is $1 followed by a 0, so "p10", while ${10} is the unset
  // tenth parameter and gives nothing. In "<$@>" the "<" sticks to the first parameter and the ">"
  // to the last, which is empty and so leaves ">" alone. "$*" joins with spaces, and the empty
  // third parameter accounts for the trailing one in "p1 p 2 ".
  const Case cases[] = {
      {"plain", {"plain"}},
      {"'a b'", {"a b"}},
      {"\"a b\"", {"a b"}},
      {R"(a\ b)", {"a b"}},
      {R"(a\\b)", {R"(a\b)"}},
      {R"("\a\$\`\"\\")", {R"(\a$`"\)"}},
      {R"('\"$x')", {R"(\"$x)"}},
      {"a\\\nb", {"ab"}},
      {"\"a\\\nb\"", {"ab"}},
      {"$x", {"a", "b"}},
      {"\"$x\"", {"a b"}},
      {"${x}c", {"a", "bc"}},
      {"$y", {"lead", "trail"}},
      {"<$y>", {"<", "lead", "trail", ">"}},
      {"$x$x", {"a", "ba", "b"}},
      {"$e", {}},
      {"$unset", {}},
      {"$e$unset", {}},
      {"\"$e\"", {""}},
      {"''", {""}},
      {"$e\"\"", {""}},
      {"$", {"$"}},
      {"a$", {"a$"}},
      {"\"$\"", {"$"}},
      {"$/", {"$/"}},
      {"$'x'", {"x"}},
      {"$'a\\tb'c", {"a\tbc"}},
      {"\"$'x'\"", {"$'x'"}},
      {"$10", {"p10"}},
      {"${10}", {}},
      {"${2}", {"p", "2"}},
      {"$0", {"kivsh-test"}},
      {"$#", {"3"}},
      {"${#}", {"3"}},
      {"$?", {"7"}},
      {"$!", {}},
      {"$-", {"s"}},
      {"$@", {"p1", "p", "2"}},
      {"$*", {"p1", "p", "2"}},
      {"\"$@\"", {"p1", "p 2", ""}},
      {"\"<$@>\"", {"<p1", "p 2", ">"}},
      {"\"$@\"$x", {"p1", "p 2", "a", "b"}},
      {"\"$*\"", {"p1 p 2 "}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(expand({c.written}), c.expected) << c.written;
}

// With no parameters "$@" yields no field even though it is quoted, but "$*" is still one string
// and yields an empty field. The '' after "$@" is a quoted part of its own, which is enough to
// keep the word.
TEST_F(Expansion, QuotedAtWithoutParametersGivesNoFieldUnlessTextSurroundsIt) {
  parameters.positional.clear();
  const Case cases[] = {
      {"\"$@\"", {}}, {"\"a$@b\"", {"ab"}}, {"\"$@\"''", {""}}, {"\"$*\"", {""}}, {"$@", {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(expand({c.written}), c.expected) << c.written;
}

TEST_F(Expansion, WordsThatExpandToNothingDisappearAndWordsStayApart) {
  // $e is unquoted and empty, so its word vanishes; b"$e" keeps its b; the blanks at the ends of
  // $y make no empty fields; '' stays as one.
  EXPECT_EQ(expand({"a", "$e", "b\"$e\"", "$y", "''", "c"}),
            (fields{"a", "b", "lead", "trail", "", "c"}));
}

TEST_F(Expansion, OperandsOfExportAsWrittenExpandAsAssignments) {
  // In an operand of export that has the form name=value, the value is not split or globbed, and a
  // tilde after the = or a colon is expanded. $x lacks that form as written and is split as usual,
  // and 1=~ keeps its tilde because 1 is not a name. The treatment is lost when export is quoted,
  // as in \export, or is not the command word.
  const struct {
    std::vector<std::string> written;
    fields expected;
  } cases[] = {
      {{"export", "q=$x", "r=~/a:~", "s=*", "$x", "1=~"},
       {"export", "q=a b", "r=/home/u/a:/home/u", "s=*", "a", "b", "1=~"}},
      {{"\\export", "r=~"}, {"export", "r=~"}},
      {{"echo", "r=~", "export", "s=~"}, {"echo", "r=~", "export", "s=~"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(expand(c.written), c.expected) << c.written[0] << " " << c.written[1];
}

TEST_F(Expansion, TildeGivesHomeFoldersOnlyUnquotedAtTheStart) {
  // Looked up and not written out, because root's home folder differs between systems.
  std::string root = getpwnam("root")->pw_dir;
  const Case cases[] = {
      {"~", {"/home/u"}},         {"~/d", {"/home/u/d"}},
      {"~root/d", {root + "/d"}}, {"~no_such_user_kivsh/d", {"~no_such_user_kivsh/d"}},
      {"\"~\"", {"~"}},           {R"(\~)", {"~"}},
      {"~\"\"/d", {"~/d"}},       {"a~", {"a~"}},
      {"a:~", {"a:~"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(expand({c.written}), c.expected) << c.written;
  // The folder a tilde gives is not split, so the space stays within one field. With HOME unset,
  // the user database entry of the current user takes its place.
  var_set("HOME", "/with space");
  EXPECT_EQ(expand({"~"}), (fields{"/with space"}));
  var_unset("HOME");
  EXPECT_EQ(expand({"~"}), (fields{getpwuid(getuid())->pw_dir}));
}

struct SplitCase {
  // Null and "" are opposites here: an unset IFS splits at space, tab and newline, an empty one
  // does not split at all.
  const char *ifs; // null: unset
  const char *value;
  const char *written;
  fields expected;
};

TEST_F(Expansion, FieldSplittingFollowsIfs) {
  // A colon ends a field and does not merely separate two, so "a:" gives just "a" while ":a" gives
  // "" and "a". Blanks in IFS merge with a colon next to them: "a : b" has one delimiter, "a : :
  // b" has two with an empty field between. Characters written in the word itself never split it,
  // so a:$v:c stays whole. "$*" joins with the first character of IFS, or with nothing when IFS is
  // empty: "p1-p 2-" against "p1p 2".
  const SplitCase cases[] = {
      {nullptr, " a \t b\n", "$v", {"a", "b"}},
      {":", "a::b", "$v", {"a", "", "b"}},
      {":", "a:", "$v", {"a"}},
      {":", ":a", "$v", {"", "a"}},
      {":", ":", "$v", {""}},
      {":", "a b", "$v", {"a b"}},
      {":", "b", "a:$v:c", {"a:b:c"}},
      {" :", "a : b", "$v", {"a", "b"}},
      {" :", "a : : b", "$v", {"a", "", "b"}},
      {" :", " :b", "$v", {"", "b"}},
      {" :", "a ", "$v:b", {"a", ":b"}},
      {"", "a b", "$v", {"a b"}},
      {"", "", "$v", {}},
      {"", "a", "$@", {"p1", "p 2"}},
      {"-", "", "\"$*\"", {"p1-p 2-"}},
      {"", "", "\"$*\"", {"p1p 2"}},
      {" ", "", "$(printf 'a b')", {"a", "b"}},
      {" ", "", "\"$(printf 'a b')\"", {"a b"}},
  };
  for (const SplitCase &c : cases) {
    // Both variables are set in each round, so no case depends on the one before it.
    if (c.ifs == nullptr)
      var_unset("IFS");
    else
      var_set("IFS", c.ifs);
    var_set("v", c.value);
    EXPECT_EQ(expand({c.written}), c.expected)
        << c.written << " with IFS '" << (c.ifs ? c.ifs : "(unset)") << "' v '" << c.value << "'";
  }
}

TEST_F(Expansion, EachPositionalParameterOfUnquotedAtIsSplitOnItsOwn) {
  var_set("IFS", ":");
  parameters.positional = {"a", ":b", "c:"};
  // "a" stays as it is, ":b" gives an empty field and "b", and "c:" gives "c" with nothing after
  // the closing colon.
  EXPECT_EQ(expand({"$@"}), (fields{"a", "", "b", "c"}));
}

TEST_F(Expansion, PathnameExpansionMatchesUnquotedPatternsInTheFolder) {
  const Case cases[] = {
      {"*.txt", {"a.txt", "b.txt"}},
      {"*", {"a.txt", "b.txt", "c.md", "d"}},
      {".*", {".hidden"}},
      {"d/*", {"d/x"}},
      {"d/.*", {"d/.y"}},
      {"*/", {"d/"}},
      {"*/x", {"d/x"}},
      {"*/nope", {"*/nope"}},
      {"d//*", {"d//x"}},
      {"./*.md", {"./c.md"}},
      {"?.md", {"c.md"}},
      {"[!a]*.txt", {"b.txt"}},
      {"[^a]*.txt", {"b.txt"}},
      {"[a-b].txt", {"a.txt", "b.txt"}},
      {"[[:alpha:]].md", {"c.md"}},
      {"a.t[x]t", {"a.txt"}},
      {"\"a\".t?t", {"a.txt"}},
      {"\"*\".txt", {"*.txt"}},
      {R"(\*.txt)", {"*.txt"}},
      {"'*'", {"*"}},
      {"nope*", {"nope*"}},
      {"\"no pe\"*", {"no pe*"}},
      {"[a", {"[a"}},
      {"$s", {"a.txt", "b.txt"}},
      {"\"$s\"", {"*.txt"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(expand({c.written}), c.expected) << c.written;
}

TEST_F(Expansion, QuotedPatternCharactersMatchOnlyThemselves) {
  // Files whose names are patterns themselves tell a literal match from a word left alone for want
  // of one: were the quoted star in "*".txt active, a.txt and b.txt would come out too.
  for (const char *file : {"*.txt", "[a]"})
    fclose(fopen(file, "w"));
  const Case cases[] = {
      {"\"*\".txt", {"*.txt"}},
      {"*\".txt\"", {"*.txt", "a.txt", "b.txt"}},
      {"'[a]'", {"[a]"}},
      {"[[]a]", {"[a]"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(expand({c.written}), c.expected) << c.written;
}

TEST_F(Expansion, CommandSubstitutionTakesTheInnerTextAndItsOutput) {
  // The inner text must reach the hook unchanged: a ) inside quotes, after a backslash, in
  // backquotes or in a comment does not end the substitution. In backquotes a backslash goes away
  // before $ and another backslash, and before a double quote when the whole is in double quotes;
  // before e it stays. So \" becomes " in the quoted case and remains \" in the unquoted one,
  // whose output is then split at its space.
  const struct {
    const char *written;
    fields expected;
    const char *command;
  } cases[] = {
      {"$(echo hi)", {"hi"}, "echo hi"},
      {"x$(echo hi)y", {"xhiy"}, "echo hi"},
      {"`echo hi`", {"hi"}, "echo hi"},
      {"$(printf 'a b')", {"a", "b"}, "printf 'a b'"},
      {"\"$(a \")\" \\(b\\) `c`)\"", {"[a \")\" \\(b\\) `c`]"}, "a \")\" \\(b\\) `c`"},
      {"$(a # )\n)", {"[a", "#", ")", "]"}, "a # )\n"},
      {R"("`a \$b \\c \"d \e`")", {R"([a $b \c "d \e])"}, R"(a $b \c "d \e)"},
      {R"(`a \"d`)", {R"([a)", R"(\"d])"}, R"(a \"d)"},
  };
  for (const auto &c : cases) {
    ran.clear();
    EXPECT_EQ(expand({c.written}), c.expected) << c.written;
    // Comparing the whole list also shows that the command ran exactly once.
    EXPECT_EQ(ran, (fields{c.command})) << c.written;
  }
}

TEST_F(Expansion, LastSubstitutionStatusIsTheLastCommandsStatus) {
  // Zeroed first, so the 1 seen below can come from nothing but $(false).
  shell.last_substitution_status = 0;
  EXPECT_EQ(assigned("$(false)"), "");
  EXPECT_EQ(shell.last_substitution_status, 1);
  EXPECT_EQ(assigned("$(false)$(echo hi)"), "hi");
  EXPECT_EQ(shell.last_substitution_status, 0);
}

TEST_F(Expansion, AssignmentsExpandTildesAfterColonsAndNeitherSplitNorGlob) {
  // A colon in IFS would break up the paths below if assignments were split. It also tells $@ from
  // $*: the first is joined with spaces, "p1 p 2 ", the second with the colon, "p1:p 2:".
  var_set("IFS", ":");
  const struct {
    const char *written;
    const char *expected;
  } cases[] = {
      {"~", "/home/u"},
      {"~/x:~/y", "/home/u/x:/home/u/y"},
      {"a:~", "a:/home/u"},
      {"a~", "a~"},
      {"\"~\"", "~"},
      {"$x", "a b"},
      {"$s", "*.txt"},
      {"\"$x$x\"", "a ba b"},
      {"$@", "p1 p 2 "},
      {"$*", "p1:p 2:"},
      {"\"$*\"", "p1:p 2:"},
      {"$(echo hi)", "hi"},
      {"", ""},
      {"''", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(assigned(c.written), c.expected) << c.written;
}

// Unlike an assignment, a target gets no tilde expansion after a colon. *.txt stays as it is
// although two files in the folder match.
TEST_F(Expansion, RedirectionTargetsAreOneStringWithoutGlobbing) {
  const struct {
    const char *written;
    const char *expected;
  } cases[] = {
      {"~/f", "/home/u/f"}, {"a:~", "a:~"}, {"$x", "a b"}, {"*.txt", "*.txt"}, {"'f g'", "f g"},
  };
  for (const auto &c : cases) {
    std::string target;
    command *cmd = parsed(std::string(": >") + c.written);
    // An ASSERT, since the next line follows the pointer.
    ASSERT_NE(cmd, nullptr) << c.written;
    EXPECT_TRUE(expand_redirection_target(
        list_entry(list_begin(&cmd->redirections), redirection, elem)->target, &target));
    EXPECT_EQ(target, c.expected) << c.written;
  }
}

TEST_F(Expansion, FailuresAreReportedAndGiveFalse) {
  // The message quotes just the faulty ${...}, without the "a" before it. A substitution that
  // could not start adds no message of its own here, so the expected report is empty.
  const struct {
    const char *written;
    const char *report;
  } cases[] = {
      {"${x y}", "kivsh: ${x y}: bad substitution\n"},
      {"a${}", "kivsh: ${}: bad substitution\n"},
      {"$(unstartable)", ""},
  };
  for (const auto &c : cases) {
    // Words and assignments are captured separately so that each has to report by itself; one
    // capture must be read before the next begins.
    testing::internal::CaptureStderr();
    expand({c.written}, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.written;
    testing::internal::CaptureStderr();
    std::string value;
    EXPECT_FALSE(assign(c.written, &value)) << c.written;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.written;
  }
}

// The exported variables as the environment shows them, without those the process started with.
fields environment_of(char *const *environment, const fields &names) {
  // Entries come out in the order of the environment, not of `names`. The "=" is part of the
  // comparison, so KV_A does not match an entry for KV_A2.
  fields found;
  for (; *environment != nullptr; environment++)
    for (const std::string &name : names)
      if (strncmp(*environment, (name + "=").c_str(), name.size() + 1) == 0)
        found.push_back(*environment);
  return found;
}

TEST(Variables, StartImportsTheEnvironmentAsExportedButIfs) {
  // KV_B is cut at its first "=", so the value keeps the second. KV-ODD is no valid name, yet it
  // must still be passed on; KV_BARE has no "=" and is dropped. IFS, PPID and OPTIND get the
  // shell's own values and are not exported.
  char a[] = "KV_A=1", b[] = "KV_B=x=y", ifs[] = "IFS=:", odd[] = "KV-ODD=2", bare[] = "KV_BARE";
  char ppid[] = "PPID=1", optind[] = "OPTIND=9";
  char *environment[] = {a, b, ifs, odd, bare, ppid, optind, nullptr};
  vars_start(environment);
  EXPECT_STREQ(var_get("KV_A"), "1");
  EXPECT_STREQ(var_get("KV_B"), "x=y");
  EXPECT_STREQ(var_get("IFS"), " \t\n");
  EXPECT_EQ(var_get("PPID"), std::to_string(getppid()));
  EXPECT_STREQ(var_get("OPTIND"), "1");
  EXPECT_EQ(var_get("KV_BARE"), nullptr);
  EXPECT_EQ(parameters.shell_pid, getpid());
  EXPECT_EQ(environment_of(var_environment(),
                           {"KV_A", "KV_B", "KV-ODD", "IFS", "KV_BARE", "PPID", "OPTIND"}),
            (fields{"KV_A=1", "KV_B=x=y", "KV-ODD=2"}));
}

TEST(Variables, OnlyExportedVariablesReachTheEnvironment) {
  const fields names = {"KV_SHELL", "KV_LATER", "KV_NOW", "KV_GONE"};
  var_set("KV_SHELL", "s");
  // A null value marks the name for export without setting it, so it stays out of the environment
  // until var_set gives it a value further down.
  var_export("KV_LATER", nullptr);
  var_export("KV_NOW", "n");
  var_export("KV_GONE", "g");
  EXPECT_EQ(environment_of(var_environment(), names), (fields{"KV_NOW=n", "KV_GONE=g"}));
  var_set("KV_LATER", "l");
  var_set("KV_NOW", "n2");
  var_unset("KV_GONE");
  EXPECT_EQ(environment_of(var_environment(), names), (fields{"KV_LATER=l", "KV_NOW=n2"}));
  var_set("KV_GONE", "back"); // unset took the export away
  // Exporting with null keeps the value already there. KV_SHELL then comes first because it was
  // set first, though it was exported last.
  var_export("KV_SHELL", nullptr);
  EXPECT_EQ(environment_of(var_environment(), names),
            (fields{"KV_SHELL=s", "KV_LATER=l", "KV_NOW=n2"}));
  EXPECT_STREQ(var_get("KV_GONE"), "back");
}

TEST(Variables, SettingAnUnexportedVariableKeepsTheEnvironment) {
  var_export("KV_KEPT", "k");
  char *const *before = var_environment();
  var_set("KV_SHELL_ONLY", "x");
  // Compares the pointers, not the contents: a variable that is not exported must not cause the
  // array to be built again.
  EXPECT_EQ(var_environment(), before);
}

TEST(Variables, AllListsSetAndExportedNamesInOrder) {
  var_set("KV_Z", "z");
  var_export("KV_M", nullptr);
  var_export("KV_A2", "a");
  var_set("KV_U", "u");
  var_unset("KV_U");
  std::string listed;
  // The list also holds variables from the process and from earlier tests, so it is filtered by
  // prefix and searched below, not compared whole. The value pointer is null for a name that is
  // exported but not set.
  for (const variable_view &v : var_all())
    if (v.name->compare(0, 3, "KV_") == 0)
      listed += *v.name + (v.exported ? "+" : "") + "=" + (v.value ? *v.value : "(unset)") + " ";
  EXPECT_NE(listed.find("KV_A2+=a KV_"), std::string::npos) << listed;
  EXPECT_NE(listed.find("KV_M+=(unset) "), std::string::npos) << listed;
  EXPECT_NE(listed.find("KV_Z=z "), std::string::npos) << listed;
  EXPECT_EQ(listed.find("KV_U"), std::string::npos) << listed;
  EXPECT_LT(listed.find("KV_M"), listed.find("KV_Z"));
}

TEST(Variables, NamesAreLettersDigitsAndUnderscoresNotStartingWithADigit) {
  // The last name is a letter outside ASCII in UTF-8, which does not count as a letter here.
  const struct {
    const char *name;
    bool valid;
  } cases[] = {{"a", true},   {"_", true},    {"A_1", true},  {"", false},
               {"1a", false}, {"a-b", false}, {"a.b", false}, {"\xc3\xa9", false}};
  for (const auto &c : cases)
    EXPECT_EQ(is_name(c.name, strlen(c.name)), c.valid) << c.name;
}

} // namespace
