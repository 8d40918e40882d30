// kivsh's shell language, run as scripts: lists, pipelines, redirections, quoting, expansions,
// variables, builtins, background commands, statuses and invocation, with the exact standard
// output, standard error and status. Where the behaviour is POSIX's, bash --posix runs the same
// script in the same kind of folder and must print the same and end with the same status; where
// bash parts from POSIX and dash keeps to it, dash does.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "kivsh_process.h"

namespace {

// A fresh folder holding a.txt, b.txt and c.md, removed with what the script left in it.
class Folder {
public:
  // Reports a failed mkdtemp with EXPECT because the fatal ASSERT macros return from the enclosing
  // function in a way a constructor can't. Callers declare a Folder inside the body of their loop,
  // so the constructor runs once for each case and what one script wrote is never there for the
  // next.
  Folder() {
    // mkdtemp overwrites the six X characters in place with the name it picked, so this has to be
    // a writable array of its own and not a pointer to a string literal. The array is refilled
    // from the literal each time the constructor runs, which gives every Folder a full set of X
    // characters to start from.
    char dir[] = "/tmp/kivsh_language.XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    // Copied only after mkdtemp has filled in the name. The array is local and ends with the
    // constructor, while the string lives on for the other methods and the destructor. It has no
    // slash at its end, so whoever appends a file name adds one.
    path_ = dir;
    // Each file holds its own name and a newline, so output tells which file was read: `cat <
    // a.txt` prints a.txt, and `tr a-z A-Z <b.txt` prints B.TXT. The names also serve the pattern
    // cases, where `*.txt` must give two matches, `?.md` one and `*.none` stay as written. Each
    // stream is a temporary that closes at the end of its statement, so the contents are on disk
    // before a shell starts.
    for (const char *name : {"a.txt", "b.txt", "c.md"})
      std::ofstream(path_ + "/" + name) << name << "\n";
  }
  // Runs at the end of the scope that declared the Folder, which is after the checks of a loop's
  // body, so a test can still ask has() about files once its shell has ended. In run_shell it runs
  // after the returned Outcome has been built, so the captured output is read before the folder
  // goes.
  ~Folder() {
    // Scripts leave directories, links and fifos behind, so the removal is recursive. The single
    // quotes keep the path one word for the shell that system starts. A nonzero result is reported
    // as a failure of the case in hand and doesn't stop the test.
    EXPECT_EQ(system(("rm -rf '" + path_ + "'").c_str()), 0);
  }
  // Gives a reference to the member, so a pointer taken with c_str() stays valid as long as the
  // Folder does. The tests hand such a pointer to run_kivsh as the folder to run in and keep the
  // Folder alive until after their checks.
  const std::string &path() const {
    return path_;
  }
  // Tells whether a script made a file, for tests where the output alone can't show if a command
  // ran. The name is taken relative to the folder's top.
  bool has(const std::string &name) const {
    struct stat file;
    // lstat looks at the name itself and doesn't follow a link, so a symbolic link counts as
    // present even when its target is missing. Any failure of the call, not only a missing name,
    // gives false.
    return lstat((path_ + "/" + name).c_str(), &file) == 0;
  }

private:
  // Absolute path of the folder, set once by the constructor and unchanged after that. The
  // destructor deletes whatever it names, so it must keep naming the directory mkdtemp made.
  std::string path_;
};

// The two `no` options keep bash from reading startup files, so settings of the account that runs
// the tests can't change the output. This is a command line of several words for run_shell, which
// leaves it unquoted so that it splits. have() needs a bare program name instead and is given
// "bash".
const char *const kBash = "bash --posix --norc --noprofile";

// The script run by `shell` (a command line) in a folder like kivsh's, with every signal at its
// default as kivsh has them: its standard output and status.
Outcome run_shell(const char *shell, const std::string &script) {
  // A folder separate from the one kivsh's run used, with the same three files in it. Both shells
  // thus start from the same contents and neither sees files the other made.
  Folder folder;
  // The name starts with a dot, as .out does, so that `*` in a script doesn't match it and `echo
  // *.txt` lists the same files as under kivsh. The temporary stream is closed at the end of this
  // statement, so the whole script is on disk when the shell opens it.
  std::ofstream(folder.path() + "/.script") << script;
  // The full path is for reading the result back from the test's own working directory. The
  // command below writes the same file under its relative name, since by then it has changed to
  // the folder.
  std::string out = folder.path() + "/.out";
  // The redirections belong to the command after `&&`, so .script and .out are opened once cd has
  // moved to the folder. A signal that is ignored when a noninteractive shell starts can't be
  // trapped in it, so env sets the signals to their defaults first; otherwise the trap cases would
  // depend on how the tests were started. `-s` makes the shell read commands from standard input.
  // Standard error is dropped because each shell words its messages in its own way.
  int status = system(("cd '" + folder.path() + "' && env --default-signal " + shell +
                       " -s < .script > .out 2>/dev/null")
                          .c_str());
  // The error text is left empty because it was thrown away, so callers compare only output and
  // status. WEXITSTATUS has a meaning only after a normal exit; for any other end the status is
  // -1, which no case in the table expects, so it shows up as a mismatch.
  return {read_file(out), "", WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Lets a comparison be skipped on a machine that lacks the shell. It takes one program name, not a
// command line with options such as kBash.
bool have(const char *shell) {
  // `command -v` ends with status 0 when the name is found, and system gives 0 back only for a
  // normal exit with that status. Both of its output streams go to /dev/null so that the path it
  // prints doesn't land among the test's own output.
  return system((std::string("command -v ") + shell + " > /dev/null 2>&1").c_str()) == 0;
}

// The rows are initialised by position, so the order of the fields is part of the table's format:
// name, script, expected output, expected errors, status, then the two flags. A field put in the
// middle would shift the values of every row; a new one with a default can go at the end without
// touching them.
struct Case {
  // Used only to label failures through SCOPED_TRACE. It picks no behaviour, so a case can be
  // renamed freely.
  const char *name;
  // These are strings and not literals because some rows are built at run time, such as a command
  // name of 300 letters, a script with 2000 blank lines in it and a here-document of 100000 bytes.
  // The error text is checked for kivsh alone, so a row may expect kivsh's own wording and still
  // be compared with bash and dash.
  std::string script, out, err;
  // The exit status of the whole script, which is that of its last command unless something ended
  // it sooner. Statuses of commands inside the script are printed with `echo $?` and so belong to
  // the expected output. There a command killed by a signal shows as 128 plus its number, for
  // example 143 = 128 + 15 for SIGTERM.
  int status;
  // Decides whether PosixCasesAgreeWithBash runs the row. Agreement covers output and status only,
  // so it can be true although kivsh's error text differs from bash's. A row with this and `dash`
  // both false is checked against kivsh alone.
  bool posix;        // bash --posix agrees on the output and the status
  // Decides whether DashCasesAgreeWithDash runs the row, independently of `posix`. With posix
  // false and this true, the row expects what dash does where bash differs, as in the cases whose
  // expansion error ends the script with status 2. The default lets rows that make no claim about
  // dash leave it out.
  bool dash = false; // dash does
};

// The rows don't depend on each other or on their order, as each run gets a fresh folder. The
// number in an expected error is the script's line, so a `\n` added to a script moves it. Several
// rows chain values: ArithmeticAssignments starts with x=5 and goes 5+2=7, 7-1=6, 6*3=18, 18/4=4,
// 4%3=1, 1<<3=8, 8>>1=4, 4&6=4, 4|9=13, 13^1=12, so one wrong operator changes the numbers after
// it. `exit 300` shows as 44 because 300-256=44.
const Case kCases[] = {
    // Lists and pipelines.
    {"SemicolonsRunInOrder", "echo a; echo b;echo c\n", "a\nb\nc\n", "", 0, true},
    {"AndOrFollowTheStatus",
     "false && echo no; true && echo yes; false || echo or; true || echo no\n"
     "false && echo x || echo y; true || echo x && echo z\n",
     "yes\nor\ny\nz\n", "", 0, true},
    {"NegationAndPipelineStatus",
     "! true; echo $?; ! false; echo $?; false | true; echo $?; true | false; echo $?\n"
     "! echo x | false; echo $?\n",
     "1\n0\n0\n1\n0\n", "", 0, true},
    {"PipelinesCarryOutput", "echo abc | tr a-c x-z | cat\nprintf 'b\\na\\n' | sort | head -n 1\n",
     "xyz\na\n", "", 0, true},
    // The writer waits for a file only the reader makes: one after the other, it never ends.
    {"PipelineCommandsRunAtOnce",
     "sh -c 'while ! test -f go; do sleep 0.01; done; echo w' | sh -c 'touch go; cat'\n", "w\n", "",
     0, true},
    {"BuiltinsInAPipelineRunInAChild",
     "cd / | true; test \"$PWD\" != / && echo same; x=1 | true; echo \"[$x]\"\n"
     "exit 3 | true; echo still $?\n",
     "same\n[]\nstill 0\n", "", 0, true},
    // Redirections.
    {"OutputAppendAndClobber", "echo one > f; echo two >> f; cat f; echo three >| f; cat f\n",
     "one\ntwo\nthree\n", "", 0, true},
    {"InputFromAFile", "cat < a.txt; tr a-z A-Z <b.txt\n", "a.txt\nB.TXT\n", "", 0, true},
    {"RedirectionsApplyLeftToRight",
     "sh -c 'echo out; echo err >&2' > f 2>&1 | tr a-z A-Z; cat f\n"
     "sh -c 'echo out; echo err >&2' 2>&1 > f | tr a-z A-Z; cat f\n",
     "out\nerr\nERR\nout\n", "", 0, true},
    {"DescriptorsCopiedAndNumbered", "echo x 3> f >&3; cat f; cat 4< a.txt <&4\n", "x\na.txt\n", "",
     0, true},
    // The pipe a command's output goes to is the shell's own while the command's words expand: a
    // builtin's redirection of its descriptor there gives it back still hidden from the program,
    // even where a descriptor of the script's was before.
    {"PipeOfACommandStaysHiddenAfterABuiltinInItsWordsRedirected",
     "exec 3>&- 4>&-\n"
     "sh -c 'for fd in 3 4; do { true >&$fd; } 2>/dev/null && echo $fd open; done; echo end' $(: "
     "3>g 4>g) | cat\n"
     "x=$(sh -c 'for fd in 3 4; do { true >&$fd; } 2>/dev/null && echo $fd open; done; echo end' "
     "$(: 3>g 4>g)); echo $x\n"
     "exec 3>f 4>f; exec 3>&- 4>&-\n"
     "sh -c 'for fd in 3 4; do { true >&$fd; } 2>/dev/null && echo $fd open; done; echo end' $(: "
     "3>g 4>g) | cat\n"
     "exec 4>f; echo $(: 4>g) >&4; sh -c 'echo to4 >&4'; cat f\n",
     "end\nend\nend\n\nto4\n", "", 0, true, true},
    {"RedirectionAnywhereInTheCommand", "> f echo a b; cat f; echo c >> f d; cat f\n",
     "a b\na b\nc d\n", "", 0, true},
    {"RedirectionWithoutACommandCreatesTheFile", "> made; ls made; x=1 > f2 2>&1; cat f2 made\n",
     "made\n", "", 0, true},
    {"FailedRedirectionSkipsTheCommandOnly",
     "cat < nofile; echo $?; echo x > nodir/f; echo $?; echo x > .; echo $?; echo ran < nofile\n"
     "echo after\n",
     "1\n1\n1\nafter\n",
     "kivsh: 1: nofile: No such file or directory\nkivsh: 1: nodir/f: No such file or directory\n"
     "kivsh: 1: .: Is a directory\nkivsh: 1: nofile: No such file or directory\n",
     0, true},
    {"BadDescriptors", "true >&7; echo $?; echo x >&-; echo $?; echo y 2>&-; echo $?\n",
     "1\n1\ny\n0\n",
     "kivsh: 1: 7: Bad file descriptor\nkivsh: 1: echo: write error: Bad file descriptor\n", 0,
     true},
    {"ClosedInputStaysClosedForPrograms", "cat <&- 2>/dev/null; echo $?\necho rest\n", "1\nrest\n",
     "", 0, true},
    {"BuiltinRedirectionsAreUndone", "echo x > f; echo visible; cat f; cd / > f; pwd\n",
     "visible\nx\n/\n", "", 0, true},
    {"ADescriptorsNameOpensWhatEarlierRedirectionsMadeIt",
     "{ echo e 3>&1 >/dev/fd/3; { echo f; } 3>&1 >/dev/fd/3; /bin/echo g 3>&1 >/dev/stdout\n"
     "echo h >f 3>&1 >>/dev/fd/3; cat f; echo i 3>&- >/dev/fd/3; } | cat\n",
     "e\nf\ng\nh\n", "kivsh: 2: /dev/fd/3: Bad file descriptor\n", 0, false, true},
    // Quoting.
    {"QuotesAndBackslashes",
     "echo 'a  b' \"c  d\" e\\ f 'it'\\''s' \"x\"'y'z\n"
     "echo \"\\$HOME \\\" \\\\ \\a \\`\" '\\n' \\$x\n",
     "a  b c  d e f it's xyz\n$HOME \" \\ \\a ` \\n $x\n", "", 0, true},
    {"BackslashNewlineJoinsLines", "echo a\\\nb \\\n  c 'f\\'\n", "ab c f\\\n", "", 0, true},
    {"BackslashNewlineInsideQuotes", "echo \"a\\\nb\" 'c\\\nd'\n", "ab c\\\nd\n", "", 0, true,
     true},
    {"DollarsBeforeABraceAndAReservedWordAfterARedirection",
     "echo $${ | sed 's/[0-9]*//'\n>f if 2>/dev/null; echo $?; ls f\n", "{\n127\nf\n", "", 0, true,
     true},
    {"QuotedOperatorsAreArguments", "echo '|' \";\" \\& '>' \\< '&&'\n", "| ; & > < &&\n", "", 0,
     true},
    // Expansions.
    {"Parameters",
     "x=val; echo $x ${x}s \"$x\" '$x'; echo $? $#; false; echo $?\n"
     "echo \"$$\" | grep -c '^[0-9][0-9]*$'\n",
     "val vals val $x\n0 0\n1\n1\n", "", 0, true},
    {"SubstitutionDropsNulBytes", "x=$(printf 'a\\0b'); echo \"$x\" $(printf 'c\\0d')\n", "ab cd\n",
     "", 0, true, true},
    {"CommandSubstitution",
     "echo $(echo a; echo b) \"$(printf 'x\\n\\n')\" `echo bq` \"$(echo \"in $(echo nest)\")\"\n"
     "echo $(echo $(echo c)#d)\n",
     "a b x bq in nest\nc#d\n", "", 0, true},
    // A substitution of one program runs it in the substitution's own process; one that cannot
    // start is reported, and a file without #! runs as a script of sh, as elsewhere.
    {"SubstitutionOfOneProgramIsItsProcess",
     "x=$(/bin/sh -c 'echo $PPID'); [ \"$x\" = \"$$\" ] && echo own\n"
     "x=$(V=v /bin/sh -c 'echo $V'); echo $x\n"
     "printf 'echo plain\\n' > plain; chmod +x plain; echo $(./plain)\n"
     "x=$(nosuch); echo $?\n"
     "x=$(! /bin/sh -c 'exit 3'); echo $?; x=$(/bin/sh -c 'exit 3'); echo $?\n",
     "own\nv\nplain\n127\n0\n3\n", "kivsh: 4: nosuch: command not found\n", 0, true, true},
    // Whatever a substitution runs, in kivsh itself or in a child, the shell is left as it was: its
    // folder, mask, positional parameters, options and variables (those its words set too), and
    // its status, errors and output are a child's.
    {"SubstitutionLeavesTheShellAsItWas",
     "here=$PWD; m=$(umask); set -- p q\n"
     "x=$(cd /; y=1; set -- a; shift; umask 077; export E=1; readonly R=1; set -f; unset HOME)\n"
     "[ \"$PWD\" = \"$here\" ] && [ \"$(pwd)\" = \"$here\" ] && [ \"$(umask)\" = \"$m\" ] && echo "
     "same\n"
     "echo \"[$x] [${y-}] $# $1 [${E-}] ${HOME:+home}\"; R=2; echo \"[$R]\"; echo *.md\n"
     "x=$(echo ${z=9} $((w = 7))); echo \"$x [${z-}] [${w-}]\"\n"
     "x=$(/bin/echo ${v=5}); echo \"$x [${v-}]\"\n"
     "x=$(echo $(cd /; echo inner) $(pwd)); [ \"$x\" = \"inner $here\" ] && echo nested\n",
     "same\n[] [] 2 p [] home\n[2]\nc.md\n9 7 [] []\n5 []\nnested\n", "", 0, true, true},
    {"SubstitutionStatusesAndErrorsAreAChilds",
     "x=$(false); echo $?; x=$(echo a; false); echo $? \"[$x]\"\n"
     "x=$(set -e; echo a; false; echo b); echo $? \"[$x]\"\n"
     "x=$(shift 3; echo after); echo $? \"[$x]\"\n"
     "x=$(echo out; echo err >&2; echo both 2>&1 >&2); echo \"[$x]\"\n",
     "1\n1 [a]\n1 [a]\n2 []\n[out\nboth]\n", "kivsh: 3: shift: can't shift that many\nerr\n", 0,
     false, true},
    {"SubstitutionOutputIsAPipeOfAnySize",
     "x=$(printf '%070000d' 0; echo); y=$(echo a $(printf '%070000d' 1) b); echo ${#x} ${#y}\n"
     "x=$(printf 'a\\n\\n\\n'); echo \"[$x]\"\n"
     "x=$([ -p /dev/stdout ] && echo pipe); echo $x; x=$(echo a; echo b >/dev/stdout); echo $x\n",
     "70000 70004\n[a]\npipe\na b\n", "", 0, true, true},
    {"SubstitutionRemembersNoProgram",
     "x=$(ls /); y=$(command -v cat; type cat); hash; echo end; ls / >/dev/null\n"
     "x=$(cat /dev/null); y=$(command -v cat; type cat); hash | sed 's,.*/,,'\n",
     "end\nls\n", "", 0, false, true},
    {"SubstitutionLeavesJobControlAlone",
     "x=$(set -m); y=$(set -eo monitor); sh -c 'ps -o pgid= -p $$' > in; ps -o pgid= -p $$ > out\n"
     "cmp -s in out && echo one group\n",
     "one group\n", "", 0, true, true},
    // A signal that comes while a substitution runs has its trap run after the command.
    {"TrapsWaitForTheSubstitution",
     "trap 'echo trapped' USR1\n"
     "x=$(for i in $(kill -USR1 $$; echo 1 2); do echo $i; done); echo \"[$x]\"\n",
     "trapped\n[1\n2]\n", "", 0, true, true},
    {"LoopsAndFunctionsInSubstitutions",
     "for i in 1 2; do x=$(for j in a b; do echo $i$j; break; done); echo \"[$x]\"; done\n"
     "echo() { printf 'f%s\\n' \"$1\"; }; x=$(echo hi); unset -f echo; echo \"$x\"\n"
     "[ \"$(echo $$)\" = \"$$\" ] && echo same pid\n",
     "[1a]\n[2a]\nfhi\nsame pid\n", "", 0, true, true},
    // The output ends when every process that has it does, not when the program does.
    {"SubstitutionReadsToTheEndOfItsOutput",
     "x=$(sh -c '(sleep 0.2; echo late) &'); echo \"[$x]\"\n", "[late]\n", "", 0, true, true},
    // A background list's substitutions and the shell's run at once without mixing their output.
    {"BackgroundSubstitutionsKeepTheirOutput",
     "x=$(echo first)\n"
     "{ i=0; while [ $i -lt 300 ]; do x=$(echo b$i); [ \"$x\" = b$i ] || echo \"[$x]\"; "
     "i=$((i+1)); done; } &\n"
     "i=0; while [ $i -lt 300 ]; do y=$(echo f$i); [ \"$y\" = f$i ] || echo \"[$y]\"; i=$((i+1)); "
     "done; wait; echo done\n",
     "done\n", "", 0, true, true},
    // A subshell, whether kivsh runs it in itself or in a child, leaves the shell as it was, as a
    // substitution does, nested ones and those in a substitution too; its statuses, errors (with
    // their lines) and output, redirected or not, are a child's.
    {"SubshellLeavesTheShellAsItWas",
     "here=$PWD; m=$(umask); set -- p q\n"
     "(cd /; y=1; set -- a; shift; umask 077; export E=1; readonly R=1; set -f; unset HOME; echo "
     "\"in $PWD $#\")\n"
     "[ \"$PWD\" = \"$here\" ] && [ \"$(umask)\" = \"$m\" ] && echo same\n"
     "echo \"[${y-}] $# $1 [${E-}] ${HOME:+home}\"; R=2; echo \"[$R]\"; echo *.md\n"
     "(: ${z=9} $((w = 7)); (cd /; x=1)); echo \"[${z-}] [${w-}] [${x-}]\"\n"
     "[ \"$PWD\" = \"$here\" ] && echo nested\n"
     "x=$( (cd /; echo in); pwd); [ \"$x\" = \"in\n$here\" ] && echo in a substitution\n"
     "(ls / >/dev/null); (cd /; command -v ls >/dev/null); hash; echo end\n",
     "in / 0\nsame\n[] 2 p [] home\n[2]\nc.md\n[] [] []\nnested\nin a substitution\nend\n", "", 0,
     true, true},
    {"SubshellStatusesAndErrorsAreAChilds",
     "false; (echo $?); (false); echo $?; (set -e; echo a; false; echo b); echo $?\n"
     "(shift 3; echo after); echo $?\n"
     "(readonly r=1; r=2; echo after); echo $? ${r-unset}\n"
     "(echo ${u?unset}; echo no); echo $?\n"
     "f() { (return 3); echo $?; }; f\n"
     "(\n  :\n  shift 2\n)\necho $?\n",
     "1\n1\na\n1\n2\n2 unset\n2\n3\n2\n",
     "kivsh: 2: shift: can't shift that many\nkivsh: 3: r: is read only\nkivsh: 4: u: unset\n"
     "kivsh: 8: shift: can't shift that many\n",
     0, false, true},
    {"ExitInASubshellEndsItAlone",
     "(exit 3); echo $?; (exit 300); echo $?; (exit a); echo $?; (exit 1 2); echo $?\n"
     "(false; exit); echo $?; x=$(echo a; exit 5; echo b); echo $? $x; (echo in; exit; echo no)\n"
     "trap 'echo bye' EXIT; for i in 1 2; do (exit $i) || echo $i; done\n"
     "f() { (exit 4); echo f $?; }; f; set -e; (exit 0); (exit 6); echo not reached\n",
     "3\n44\n2\n1\n1\n5 a\nin\n1\n2\nf 4\nbye\n",
     "kivsh: 1: exit: a: numeric argument required\nkivsh: 1: exit: too many arguments\n", 6, true,
     true},
    {"ErrexitInASubshellEndsItAlone",
     "set -e; (false; echo no) || echo caught; (false; echo no); echo not reached\n", "no\n", "", 1,
     true, true},
    {"SubshellOutputTakesItsRedirections",
     "(echo a) > f; cat f; (echo b; echo c >&2) 2>f >&2; cat f\n"
     "(echo out; echo err >&2) 2>&1 | cat; (echo hi) >&- 2>/dev/null; echo $?\n",
     "a\nb\nc\nout\nerr\n1\n", "", 0, true, true},
    {"FieldSplitting",
     "x='a  b'; printf '[%s]' $x \"$x\"; echo; IFS=:; y=c:d; printf '[%s]' $y; echo\n"
     "e=; printf '[%s]' $e x \"$e\" $(true); echo\n",
     "[a][b][a  b]\n[c][d]\n[x][]\n", "", 0, true},
    {"Pathnames",
     "echo *.txt; echo *.none; echo '*'.txt; echo ?.md; echo [ab].txt; touch .hidden\n"
     "echo *hidden* .h*\n",
     "a.txt b.txt\n*.none\n*.txt\nc.md\na.txt b.txt\n*hidden* .hidden\n", "", 0, true},
    {"PathnamesSortByteByByte",
     "mkdir s; cd s; touch abcdefghij abcdefgh abcdefgi abc ab b 'a b' Z \303\251 .a\n"
     "echo *; echo a*i*\n",
     "Z a b ab abc abcdefgh abcdefghij abcdefgi b \303\251\nabcdefghij abcdefgi\n", "", 0, true},
    {"QuotedCharactersInBracketsStandForThemselves",
     "touch '!' ab b; echo [\"!\"a]*; echo [a\"-\"c]*; echo [b\\]; echo [\"[:alpha:]\"]*\n"
     "echo [[:alpha:]]*; echo ['^'a]*; echo [\\!a]*; echo \"[a]\"* [a]\"*\"\n",
     "! a.txt ab\na.txt ab c.md\n[b]\na.txt ab\na.txt ab b b.txt c.md\na.txt ab\n! a.txt ab\n"
     "[a]* [a]*\n",
     "", 0, true, true},
    // $'...', as POSIX has it since 2024 and bash has long had it (dash has not).
    {"DollarSingleQuotes",
     "printf '[%s]' $'a\\tb\\x41\\101\\cA\\e\\'q' \"$'x'\" $'\\\\' $'\\q' $'a\\0b' $'\\x4a\\x' "
     "$'it'\"s\"\n"
     "printf '[%s]' $'\\\"\\?' x$'' $'\\cz\\c?' $'a b'; echo\n",
     "[a\tbAA\001\033'q][$'x'][\\][\\q][a][J\\x][its][\"?][x][\032\177][a b]\n", "", 0, true},
    {"Tilde", "HOME=/h; echo ~ ~/x '~' \"~\"; x=~/y:~/z; echo $x\n", "/h /h/x ~ ~\n/h/y:/h/z\n", "",
     0, true},
    {"TildeAfterAColonOnlyInAssignments", "HOME=/h; echo ~:x ~/a:~/b a=~:~/c; x=a:~; echo $x\n",
     "~:x /h/a:~/b a=~:~/c\na:/h\n", "", 0, false, true},
    // Parameter expansion with POSIX's operators.
    {"ParameterOperators",
     "unset u; e=; v=val\n"
     "echo ${u-d1} ${e-d2} ${v-d3} ${u:-d4} ${e:-d5} ${v:-d6} \"[${e-x}]\"\n"
     "echo ${u+a1} ${e+a2} ${v+a3} ${u:+a4} ${e:+a5} ${v:+a6}\n"
     "echo ${u=s1} $u; echo ${e:=s2} $e; echo ${v:=s3}; unset u\n"
     "echo ${#v} ${#u} ${#e} \"${#}\" ${#1}\n"
     "p=/usr/local/lib/x.tar.gz\n"
     "echo ${p%.*} ${p%%.*} ${p#*/} ${p##*/} ${p%'.gz'} \"${p%\"*\"}\" ${p#\"/usr\"}\n"
     "echo ${u:-a b} | wc -w; echo \"${u:-a b}\" ; printf \"[%s]\" ${u:-a \"b c\"}; echo\n"
     "echo \"${u:-it's}\" ${u:-'q'\"r\"} \"${u:-\"in\"}\" ${u:-$v} \"${u:-$(echo sub)}\" "
     "${u:-`echo bq`}\n"
     "HOME=/h; echo ${u:-~} \"${u-}\" x; echo ${@:-none} \"[${*:+set}]\"\n"
     "echo ${v%\\l} ${v#?} ${v%[la]*} \"${v#\"v\"}\" ${v%%*}x ${u%x}x\n"
     "x=abcabc; echo ${x%b*} ${x%%b*} ${x#*b} ${x##*b}\n",
     "d1 val d4 d5 val []\n"
     "a2 a3 a6\n"
     "s1 s1\n"
     "s2 s2\n"
     "val\n"
     "3 0 2 0 0\n"
     "/usr/local/lib/x.tar /usr/local/lib/x usr/local/lib/x.tar.gz x.tar.gz /usr/local/lib/x.tar "
     "/usr/local/lib/x.tar.gz /local/lib/x.tar.gz\n"
     "2\n"
     "a b\n"
     "[a][b c]\n"
     "it's qr in val sub bq\n"
     "/h  x\n"
     "none []\n"
     "va al va al x x\n"
     "abca a cabc c\n",
     "", 0, true, true},
    {"SubstitutionsInsideParameterWords",
     "v=set; echo ${v:-$(echo no)} $(echo a) \"${u:-$(echo b) `echo c`}\" $(echo d) ${v:+$((1+2))}"
     " $((4)) ${u-$(echo e)$(echo f)} $(echo g)\n"
     "case x in ${u:-$(echo x)}) echo matched;; esac; echo ${v%$(echo t)} $(echo h)\n",
     "set a b c d 3 4 ef g\nmatched\nse h\n", "", 0, true, true},
    {"UnsetParameterIsAnErrorThatEndsTheScript", "echo ${u-a}; echo ${u?}; echo next\n", "a\n",
     "kivsh: 1: u: parameter not set\n", 2, false, true},
    {"NullParameterMessage", "e=; : ${e:?is empty $e.}; echo next\n", "",
     "kivsh: 1: e: is empty .\n", 2, false, true},
    {"AssigningAPositionalParameter", "echo ${1=x}; echo next\n", "",
     "kivsh: 1: 1: bad variable name\n", 2, false, true},
    // Arithmetic expansion.
    {"ArithmeticOperatorsWithCsPrecedence",
     "echo $((1+2*3)) $((7/2)) $((7%3)) $((-7/2)) $((1<<4>>2)) $((5&3)) $((5^3)) $((5|3)) $((!0))"
     " $((~0)) $((-(3))) $((+3))\n"
     "echo $((1<2)) $((2<=2)) $((3>2)) $((2>=3)) $((1==1)) $((1!=1)) $((1&&0)) $((0||2))"
     " $((1?2:3)) $((0?2:0?4:5))\n"
     "echo $((1+2<<1)) $((1|2^3&4)) $((1==2|1)) $((2*(3+4))) $(( 1 < 2 == 1 )) \"$((3-1-1))\"\n",
     "7 3 1 -3 4 1 6 7 1 -1 -3 3\n1 1 1 0 1 0 0 1 2 5\n6 3 1 14 1 1\n", "", 0, true, true},
    {"ArithmeticAssignments",
     "x=5; echo $((x+=2)) $((x-=1)) $((x*=3)) $((x/=4)) $((x%=3)) $((x<<=3)) $((x>>=1))"
     " $((x&=6)) $((x|=9)) $((x^=1))\n"
     "echo $((y=x=2)) $x $y $((x = x + 1 )) $x\n",
     "7 6 18 4 1 8 4 4 13 12\n2 2 2 3 3\n", "", 0, true, true},
    {"ArithmeticConstantsAndVariables",
     "echo $((010)) $((0x1f)) $((0X1F)) $((unset_name)) $((9223372036854775807+1))\n"
     "x=010; y=' 12 '; z=-3; e=; echo $((x+y)) $(($x)) $((z*2)) $((e+1)) $((- z))\n"
     "n=3; echo $(( $(echo $n) * $n )) \"$(( n * 2 ))\"x\n",
     "8 31 31 0 -9223372036854775808\n20 8 -6 1 3\n9 6x\n", "", 0, true, true},
    {"SubstitutionsAfterAnArithmeticExpansionHoldingSome",
     "n=3; echo $(( $(echo $n) * `echo $n` ))$(echo x) \"$(( $(echo 1) ))`echo y`\"\n", "9x 1y\n",
     "", 0, true, true},
    {"ArithmeticSkipsTheBranchNotTaken",
     "echo $((0 && (x=1))) $((1 || 1/0)) $((0 ? 1/0 : 3)) $((1 ? 4 : (y=2))) \"[$x][$y]\"\n",
     "0 1 3 4 [][]\n", "", 0, true, true},
    // The one quotient too large for the machine wraps around, as bash has it (dash crashes).
    {"SmallestNumberDividedByMinusOne",
     "m=$((-9223372036854775807-1)); echo $((m / -1)) $((m % -1)) $((m /= -1))\n",
     "-9223372036854775808 0 -9223372036854775808\n", "", 0, true},
    // An arithmetic error ends a script, as any expansion error does in sh.
    {"DivisionByZeroEndsTheScript", "echo $((1/0)); echo after\necho next\n", "",
     "kivsh: 1: arithmetic expression: division by zero: \"1/0\"\n", 2, false, true},
    // In a pipeline or in the background the failure is the process's own: the script goes on.
    {"ExpansionErrorInAPipelineEndsOnlyItsProcess",
     "echo ${nosuch?unset} | cat; echo $?; echo $((1/0)) | cat; echo after\n"
     "echo ${nosuch?} & echo $?; wait; echo next\n",
     "0\nafter\n0\nnext\n",
     "kivsh: 1: nosuch: unset\nkivsh: 1: arithmetic expression: division by zero: \"1/0\"\n"
     "kivsh: 2: nosuch: parameter not set\n",
     0, false, true},
    {"RemainderByZeroInAnAssignment", "x=7; y=$((x % 0)); echo after\n", "",
     "kivsh: 1: arithmetic expression: division by zero: \"x % 0\"\n", 2, false, true},
    {"VariableThatIsNoNumber", "x=abc; echo $((x + 1))\necho next\n", "",
     "kivsh: 1: Illegal number: abc\n", 2, false, true},
    {"ExpressionThatDoesNotParse", "echo $((1 2))\n", "",
     "kivsh: 1: arithmetic expression: expecting EOF: \"1 2\"\n", 2, false, true},
    {"DoubleQuoteInAnExpressionStays", "echo $((\"1\" + 2))\n", "",
     "kivsh: 1: arithmetic expression: expecting primary: \"\"1\" + 2\"\n", 2, false, true},
    // test and [, built in.
    {"TestByArgumentCount",
     "test; echo $?; test ''; echo $?; test x; echo $?; test -n; echo $?; test !; echo $?\n"
     "test ! x; echo $?; test ! ''; echo $?; test x = x; echo $?; test x != x; echo $?\n"
     "test ! x = y; echo $?; test '(' x ')'; echo $?; test '(' ! x ')'; echo $?\n"
     "test ! '(' x ')'; echo $?; test = = =; echo $?; test ! = x; echo $?\n"
     "test '(' = ')'; echo $?; test -n = x; echo $?; test -z -z; echo $?; [ ! ]; echo $?\n"
     "[ ]; echo $?; [ -t ]; echo $?; test ! ! x; echo $?\n",
     "1\n1\n0\n0\n0\n1\n0\n0\n1\n0\n0\n1\n1\n0\n1\n1\n1\n1\n0\n1\n0\n0\n", "", 0, true, true},
    {"TestAndOrAsXsi",
     "test x -a '' -o y; echo $?; test ! '' -o x; echo $?; test x -o y -a ''; echo $?\n"
     "test '(' x -a '' ')' -o y; echo $?; test ! x -a ''; echo $?; test 1 -eq 2 -o 3; echo $?\n"
     "test '' -a x; echo $?; [ x -a '(' '' -o y ')' ]; echo $?\n",
     "0\n1\n0\n0\n0\n0\n1\n0\n", "", 0, true, true},
    {"TestComparesIntegersAndStrings",
     "test 00 -eq 0; echo $?; test -1 -gt -2; echo $?; test ' 1 ' -eq 1; echo $?\n"
     "test +3 -eq 3; echo $?; test 2 -ne 2; echo $?; test 2 -ge 3; echo $?; test 2 -le 3; echo $?\n"
     "test 10 -lt 9; echo $?; test 9223372036854775807 -gt -9223372036854775808; echo $?\n"
     "test a '<' b; echo $?; test a '>' b; echo $?; test 10 '<' 9; echo $?\n",
     "0\n0\n0\n0\n1\n1\n0\n1\n0\n0\n1\n0\n", "", 0, true, true},
    {"TestFiles",
     "mkdir d; ln -s a.txt l; ln -s none dangling; : > empty; mkfifo p; chmod +x a.txt\n"
     "touch -d 2001-01-01 b.txt; t=\n"
     "test -e a.txt; t=$t$?; test -e none; t=$t$?; test -f a.txt; t=$t$?;\n"
     "test -f d; t=$t$?; test -d d; t=$t$?; test -d a.txt; t=$t$?; test -h l; t=$t$?;\n"
     "test -L l; t=$t$?; test -h a.txt; t=$t$?; test -e dangling; t=$t$?;\n"
     "test -h dangling; t=$t$?; test -s a.txt; t=$t$?; test -s empty; t=$t$?;\n"
     "test -r a.txt; t=$t$?; test -w d; t=$t$?; test -x a.txt; t=$t$?;\n"
     "test -x b.txt; t=$t$?; test -p p; t=$t$?; test -p a.txt; t=$t$?;\n"
     "test -c /dev/null; t=$t$?; test -b /dev/null; t=$t$?; test -S a.txt; t=$t$?;\n"
     "test -u a.txt; t=$t$?; test -g a.txt; t=$t$?; test -k /tmp; t=$t$?;\n"
     "test -k d; t=$t$?; test -t 9; t=$t$?; echo $t; t=\n"
     "[ a.txt -nt b.txt ]; t=$t$?; [ b.txt -nt a.txt ]; t=$t$?;\n"
     "[ a.txt -ot b.txt ]; t=$t$?; [ b.txt -ot a.txt ]; t=$t$?;\n"
     "[ none -nt a.txt ]; t=$t$?; [ a.txt -ot none ]; t=$t$?;\n"
     "[ a.txt -ef l ]; t=$t$?; [ a.txt -ef b.txt ]; t=$t$?;\n"
     "[ none -ef none ]; t=$t$?; [ d -ef ./d/ ]; t=$t$?; echo $t\n",
     "010101001100100010101111011\n0110110110\n", "", 0, true, true},
    // A file that exists is newer than one that does not, as POSIX has it now (dash: neither).
    {"TestNewerThanAMissingFile", "[ a.txt -nt none ]; echo $?; [ none -ot a.txt ]; echo $?\n",
     "0\n0\n", "", 0, true},
    // Errors as dash words them; a test that is no expression has status 2.
    {"TestErrors",
     "test '(' x; echo $?; test ! -a x; echo $?; test 1 -eq ''; echo $?; test x y z; echo $?\n"
     "test = x; echo $?; test -e -a x; echo $?; test a -ef; echo $?; test 0x1 -eq 1; echo $?\n"
     "test 99999999999999999999 -eq 1; echo $?; [ x ] ]; echo $?; [ x; echo $?\n"
     "test '(' x ')' y; echo $?; test x ')'; echo $?; test -t x; echo $?; test x -a; echo $?\n",
     "2\n2\n2\n2\n2\n2\n2\n2\n2\n2\n2\n2\n2\n2\n1\n",
     "kivsh: 1: test: closing paren expected\nkivsh: 1: test: -a: unexpected operator\n"
     "kivsh: 1: test: Illegal number: \nkivsh: 1: test: x: unexpected operator\n"
     "kivsh: 2: test: =: unexpected operator\nkivsh: 2: test: -a: unexpected operator\n"
     "kivsh: 2: test: -ef: argument expected\nkivsh: 2: test: Illegal number: 0x1\n"
     "kivsh: 3: test: Illegal number: 99999999999999999999\nkivsh: 3: [: x: unexpected operator\n"
     "kivsh: 3: [: missing ]\nkivsh: 4: test: ): unexpected operator\n"
     "kivsh: 4: test: x: unexpected operator\nkivsh: 4: test: Illegal number: x\n",
     0, false, true},
    // The parameters the shell starts with.
    {"IfsStartsAsSpaceTabNewline",
     "o=$IFS; IFS=:; x=a:b; echo $x; IFS=$o; y='c d'; printf '[%s]' $y; echo\n"
     "printf '[%s]' \"$IFS\"; echo\n",
     "a b\n[c][d]\n[ \t\n]\n", "", 0, true, true},
    {"OptindPpidAndPrompts",
     "echo $OPTIND \"[$OPTARG]\"; test \"$PPID\" -gt 1 && echo ppid; echo \"[$PS4]\"\n",
     "1 []\nppid\n[+ ]\n", "", 0, true, true},
    {"LinenoIsTheLineRun", "echo $LINENO\n\necho \"$LINENO\" ${LINENO}\n", "1\n3 3\n", "", 0, true},
    {"LinenoInArithmeticIsTheLineRun", "LINENO=7\necho $((LINENO)) $((LINENO + 1))\n", "2 3\n", "",
     0, true},
    {"OptionsOfAScriptReadFromStandardInput", "echo \"[$-]\"\n", "[s]\n", "", 0, false, true},
    // Variables and the environment.
    {"ShellVariablesAreNotExported",
     "x=1; sh -c 'echo [$x]'; export x; sh -c 'echo [$x]'; export y=2; sh -c 'echo [$y]'\n"
     "unset y; sh -c 'echo [$y]'; echo \"[$y]\"\n",
     "[]\n[1]\n[2]\n[]\n[]\n", "", 0, true},
    {"AssignmentBeforeACommandIsItsOnly",
     "x=1 sh -c 'echo $x'; echo \"[$x]\"; x=2 y=3 env | grep '^[xy]=' | sort\n",
     "1\n[]\nx=2\ny=3\n", "", 0, true},
    {"AssignmentBeforeASpecialBuiltinStays",
     "x=kept :; echo $x; y=temp true; echo \"[$y]\"; HOME=/; HOME=/tmp cd; pwd; echo $HOME\n",
     "kept\n[]\n/tmp\n/\n", "", 0, true},
    {"AssignmentStatusIsTheSubstitutions",
     "x=$(false); echo $?; x=$(exit 3); echo $?; true; x=1; echo $?\n"
     "$(false); echo $?\n",
     "1\n3\n0\n1\n", "", 0, true},
    {"EnvironmentIsImported", "test \"$PATH\" = \"$(sh -c 'echo \"$PATH\"')\" && echo same\n",
     "same\n", "", 0, true},
    {"ExportListsWhatReadsBack",
     "export Q=\"it's\" N; unset Z; export -p | grep -E '^export (Q|N)(=|$)'\n",
     "export N\nexport Q='it'\\''s'\n", "", 0, false},
    {"DeclarationOperandsExpandAsAssignments",
     "x='a b'; export e=$x; readonly r=$x; f() { local l=$x; echo \"$l\"; }; f; echo \"$e|$r\"\n",
     "a b\na b|a b\n", "", 0, true, true},
    // An invalid name is an error of a special builtin: the script ends there, as in dash.
    {"InvalidExportName", "echo a; export 1x; echo $?\n", "a\n",
     "kivsh: 1: export: `1x': not a valid identifier\n", 2, false, true},
    {"InvalidUnsetName", "echo a; unset a-b; echo $?\n", "a\n",
     "kivsh: 1: unset: `a-b': not a valid identifier\n", 2, false, true},
    // Builtins.
    {"Echo",
     "echo -n a; echo -e 'b\\tc\\x41\\0101\\\\' d; echo -E 'a\\tb'; echo -ne 'x\\n'; echo -x - --\n"
     "echo -nE; echo 'no\\tescape'; echo -e 'cut\\cdropped' more; echo\n",
     "ab\tcAA\\ d\na\\tb\nx\n-x - --\nno\\tescape\ncut\n", "", 0, false},
    {"Cd",
     "here=$PWD; cd /; pwd; cd /tmp; cd -; pwd; cd ''; echo $?; cd /usr/../; echo $PWD\n"
     "HOME=/; cd; pwd; cd \"$here\"; ln -s /tmp l; cd l; echo $PWD | sed 's|.*/||'; cd ..\n"
     "test -f a.txt && echo back\n",
     "/\n/\n/\n0\n/\n/\nl\nback\n", "", 0, true},
    {"CdOptionsAndTwoSlashes",
     "mkdir -p d/e; ln -s d/e l; cd -- d; pwd | sed 's|.*/||'; cd ..; cd -P l\n"
     "pwd | sed 's|.*/||'; cd ../..; cd -L l; pwd | sed 's|.*/||'; cd ..\n"
     "cd //; pwd; cd //tmp; pwd; cd -P -- /; pwd; cd -x; echo $?\n",
     "d\ne\nl\n//\n//tmp\n/\n2\n", "kivsh: 3: cd: -x: invalid option\n", 0, true, true},
    {"PwdOptions",
     "mkdir -p d/e; ln -s d/e l; cd l; pwd | sed 's|.*/||'; pwd -P | sed 's|.*/||'\n"
     "pwd -PL any | sed 's|.*/||'; pwd -LP -- | sed 's|.*/||'; pwd -x; echo $?\n",
     "l\ne\nl\ne\n2\n", "kivsh: 2: pwd: -x: invalid option\n", 0, true, true},
    {"CdFailures", "cd /nonexistent; echo $?; unset OLDPWD; cd -; echo $?; cd a.txt; echo $?\n",
     "1\n1\n1\n",
     "kivsh: 1: cd: /nonexistent: No such file or directory\nkivsh: 1: cd: OLDPWD not set\n"
     "kivsh: 1: cd: a.txt: Not a directory\n",
     0, false},
    {"TrueFalseColon", "true; echo $?; false; echo $?; : any words > f; echo $?\n", "0\n1\n0\n", "",
     0, true},
    {"ExitEndsTheScript", "echo a; exit 3; echo b\n", "a\n", "", 3, true},
    {"ExitWithoutNumberKeepsTheStatus", "false; exit\n", "", "", 1, true},
    {"ExitTakesItsNumberModulo256", "exit 257\n", "", "", 1, true},
    {"ExitNeedsOneNumber", "exit 1 2\necho b\n", "", "kivsh: 1: exit: too many arguments\n", 1,
     false},
    // The special builtins, the utilities built in and the shell's options. A special builtin's
    // error ends the script, as an assignment to a read-only variable does.
    {"SetPositional",
     "set -- a 'b c' d; echo $# \"$2\"; set --; echo $#\nset -- x; set -e; echo $1\n",
     "3 b c\n0\nx\n", "", 0, true, true},
    {"SetOptionLetters", "set -fu; echo $-; set +f -o noclobber; echo $-; set +uC; echo \"[$-]\"\n",
     "usf\nuCs\n[s]\n", "", 0, false, true},
    {"SetListsOptions",
     "set -o noglob; set -o | grep -E '^(noglob|errexit) '; set +o | grep noglob\n",
     "errexit         off\nnoglob          on\nset -o noglob\n", "", 0, false, true},
    {"ScriptsNeverExpandHistory",
     "echo one\necho !! !$ \"!-1\"\nset -H; echo !!\n^one^two 2>/dev/null || echo ran\n",
     "one\n!! !$ !-1\n!!\nran\n", "", 0, true},
    {"SetListsVariables", "zz='a b'; set | grep '^zz='\n", "zz='a b'\n", "", 0, true, true},
    {"SetBadOptionEndsTheScript", "echo a; set -q; echo b\n", "a\n",
     "kivsh: 1: set: -q: invalid option\n", 2, true, true},
    {"ShiftMovesParameters",
     "set -- a b c d; shift; echo $*; shift 2; echo $* $#; shift 0; echo $#\n", "b c d\nd 1\n1\n",
     "", 0, true, true},
    {"ShiftTooFarEndsTheScript", "set -- a; shift 2; echo no\n", "",
     "kivsh: 1: shift: can't shift that many\n", 2, false, true},
    {"EvalJoinsAndRuns",
     "x='echo a;'; eval $x echo b; eval 'y=1; echo $y'; false; eval; echo $?; eval 'false'; echo "
     "$?\n",
     "a\nb\n1\n0\n1\n", "", 0, true, true},
    {"EvalRunsItsTextACommandAtATime", "eval 'alias e=echo\ne ok'\n", "ok\n", "", 0, true, true},
    {"EvalStopsItsTextAtASyntaxErrorWhichNamesEvalAndTheLine",
     "echo a; eval 'echo b\nfi'; echo c\n", "a\nb\n",
     "kivsh: 2: eval: syntax error: near unexpected token `fi'\n", 2, false, true},
    {"EvalSyntaxErrorEndsTheScript", "eval 'echo a; if'; echo b\n", "",
     "kivsh: 1: eval: syntax error: end of file unexpected (expecting `then')\n", 2, true, true},
    {"DotRunsAFileInThisShell",
     "printf 'v=inner; echo \"in $1\"\\n' > s.sh; set -- p; . ./s.sh; echo $v\n", "in p\ninner\n",
     "", 0, true, true},
    {"DotSearchesPath",
     "mkdir d; printf 'echo found\\n' > d/lib.sh; PATH=\"$PWD/d:$PATH\"; . lib.sh\n", "found\n", "",
     0, true, true},
    {"DotReturnEndsTheFile", "printf 'echo one; return 3; echo two\\n' > r.sh; . ./r.sh; echo $?\n",
     "one\n3\n", "", 0, true, true},
    {"DotMissingEndsTheScript", ". ./nosuch.sh; echo b\n", "",
     "kivsh: 1: .: ./nosuch.sh: No such file or directory\n", 2, false, true},
    // source is bash's name for the same builtin, which many scripts use; its errors name it.
    {"SourceIsDot",
     "printf 'v=set; return 4\\n' > s.sh; source ./s.sh; echo $? $v; source ./nosuch.sh; echo b\n",
     "4 set\n", "kivsh: 1: source: ./nosuch.sh: No such file or directory\n", 2, false},
    {"ExecRedirectionsStay",
     "exec 3> out; echo one >&3; echo two >&3; exec 3>&-; cat out; exec 4<out; read l <&4; echo "
     "$l\n",
     "one\ntwo\none\n", "", 0, true, true},
    {"ExecReplacesTheShell", "exec echo replaced; echo never\n", "replaced\n", "", 0, true, true},
    {"ExecNotFoundEndsTheScript", "exec /nonexistent/x; echo b\n", "",
     "kivsh: 1: /nonexistent/x: No such file or directory\n", 127, true, true},
    {"ReadonlyRefusesChange", "readonly r=1; readonly -p | grep r=; r=2; echo no\n",
     "readonly r='1'\n", "kivsh: 1: r: is read only\n", 2, false, true},
    {"ReadonlyRefusesUnset", "readonly r=1; unset r; echo no\n", "", "kivsh: 1: r: is read only\n",
     2, false, true},
    {"ExportBadOptionEndsTheScript", "export -n x; echo no\n", "",
     "kivsh: 1: export: -n: invalid option\n", 2, false, true},
    {"UnsetBadNameEndsTheScript", "unset %; echo no\n", "",
     "kivsh: 1: unset: `%': not a valid identifier\n", 2, false, true},
    {"ReadSplitsOnIfs",
     "printf '  a  b  c  \\n' > f; read x y < f; echo \"[$x][$y]\"; printf 'a:b:\\n' > f; IFS=: "
     "read x y < f; echo \"[$x][$y]\"; printf 'a:b:c:\\n' > f; IFS=: read x y < f; echo "
     "\"[$x][$y]\"\n",
     "[a][b  c]\n[a][b]\n[a][b:c:]\n", "", 0, true, true},
    {"ReadBackslashes",
     "printf 'a\\\\ b\\\\\\nc d\\n' > f; read x y < f; echo \"[$x][$y]\"; read -r x y < f; echo "
     "\"[$x][$y]\"\n",
     "[a bc][d]\n[a\\][b\\]\n", "", 0, true, true},
    {"ReadAtEndOfInput",
     "printf 'last' > f; read x < f; echo \"$? [$x]\"; read x < /dev/null; echo \"$? [$x]\"\n",
     "1 [last]\n1 []\n", "", 0, true, true},
    {"ReadLoopLeavesTheRestForCat",
     "printf '1\\n2\\n3\\n' > f; { read a; read b; cat; } < f; echo \"$a$b\"\n", "3\n12\n", "", 0,
     true, true},
    {"ReadInAWhileLoop",
     "printf 'x y\\nz w\\n' > f; while read -r a b; do echo \"$b-$a\"; done < f\n", "y-x\nw-z\n",
     "", 0, true, true},
    {"PrintfFormats",
     "printf '%d|%5.2f|%-4s|%x|%o|%c|%%|%s\\n' 42 3.14159 ab 255 8 hello; printf '%s-%s\\n' a b c; "
     "printf '%i %u %X %e %g\\n' -3 5 255 1.5 0.0001; printf '%*d|%.*s\\n' 4 7 2 abcd\n",
     "42| 3.14|ab  |ff|10|h|%|\na-b\nc-\n-3 5 FF 1.500000e+00 0.0001\n   7|ab\n", "", 0, true,
     true},
    {"PrintfEscapesAndB",
     "printf '\\101\\t|%b|\\n' 'a\\tb\\0101'; printf '%b|\\n' 'x\\cy' z; echo; printf '%5b]\\n' "
     "ab\n",
     "A\t|a\tbA|\nx\n   ab]\n", "", 0, true, true},
    {"PrintfNumbers", "printf '%d %d %d\\n' \"'A\" 0x10 010; printf '%d\\n' 3x; echo $?\n",
     "65 16 8\n3\n1\n", "kivsh: 1: printf: 3x: invalid number\n", 0, true, true},
    {"PrintfMissingArguments", "printf '[%s][%d]\\n'; printf 'no format\\n' extra\n",
     "[][0]\nno format\n", "", 0, true, true},
    {"UmaskOctalAndSymbolic",
     "umask 022; umask; umask -S; umask u=rwx,g=rx,o=; umask; umask g+w; umask; umask a-w; umask\n",
     "0022\nu=rwx,g=rx,o=rx\n0027\n0007\n0227\n", "", 0, true, true},
    {"UmaskAppliesToNewFiles", "umask 077; : > f; ls -l f | cut -c1-10\n", "-rw-------\n", "", 0,
     true, true},
    {"CommandFindsNames",
     "command -v cd; command -v ls; command -v nosuch; echo $?; command -V set | sed 's/ is "
     ".*//'\n",
     "cd\n/usr/bin/ls\n1\nset\n", "", 0, true},
    {"CommandRunsPastFunctions", "ls() { echo function; }; command ls a.txt; ls\n",
     "a.txt\nfunction\n", "", 0, true, true},
    {"CommandKeepsSpecialErrors", "command set -q 2>/dev/null; echo still $?\n", "still 2\n", "", 0,
     true, true},
    // A read-only variable fails a utility that would set it, and a special builtin run by
    // command: the script goes on, as in dash. An assignment still ends it.
    {"ReadOnlyFailsAUtilityOrACommandedBuiltin",
     "readonly x=1; command readonly x=2; echo $?; command export x=3; echo $?; command unset x\n"
     "echo $?; echo a | { read x; echo $?; }; getopts a x -a; echo $?; x=4; echo not here\n",
     "2\n2\n2\n2\n2\n",
     "kivsh: 1: x: is read only\nkivsh: 1: x: is read only\nkivsh: 1: x: is read only\n"
     "kivsh: 2: x: is read only\nkivsh: 2: x: is read only\nkivsh: 2: x: is read only\n",
     2, false, true},
    {"TypeDescribes", "f() { :; }; type cd set f if | sed 's/a shell builtin/builtin/'\n",
     "cd is builtin\nset is a special shell builtin\nf is a shell function\nif is a shell "
     "keyword\n",
     "", 0, false, true},
    {"TypeNotFound", "type nosuch 2>/dev/null; echo $?\n", "127\n", "", 0, false},
    {"TypeAndCommandVDescribeAliases",
     "alias al='echo hi' q=\"it's\"\ntype al; command -v al; command -v q; command -V al\n"
     "unalias al; command -v al; echo $?\n",
     "al is an alias for echo hi\nalias al='echo hi'\nalias q='it'\\''s'\nal is an alias for "
     "echo hi\n1\n",
     "", 0, false},
    {"HashChecksNames", "hash ls; echo $?; hash nosuch 2>/dev/null; echo $?\n", "0\n1\n", "", 0,
     true, true},
    {"HashRemembersPlacesUntilPathChanges",
     "ls >/dev/null; cat </dev/null; hash | sed 's|.*/||' | sort; hash -r; hash; echo forgotten\n"
     "hash touch; hash | sed 's|.*/||'; PATH=$PATH; hash; hash -x; echo end $?\n",
     "cat\nls\nforgotten\ntouch\nend 2\n", "kivsh: 2: hash: -x: invalid option\n", 0, false, true},
    {"HashSearchesAgainForAProgramThatWent",
     "mkdir a b; echo 'echo a' > a/x; echo 'echo b' > b/x; chmod +x a/x b/x\n"
     "PATH=$PWD/a:$PWD/b:$PATH; x; rm a/x; x; hash | grep -c /x\n",
     "a\nb\n1\n", "", 0, true, true},
    // On a PATH with a relative folder, what a name finds changes with cd.
    {"HashRemembersNothingOnARelativePath",
     "mkdir a b; echo 'echo b-ls' > b/ls; chmod +x b/ls; PATH=.:$PATH; cd a; ls; cd ../b; ls\n",
     "b-ls\n", "", 0, true, true},
    {"GetoptsParsesOptions",
     "set -- -a -b foo -cbar -- rest; while getopts ab:c: o; do echo \"$o $OPTARG\"; done; shift "
     "$((OPTIND-1)); echo \"$*\"\n",
     "a \nb foo\nc bar\nrest\n", "", 0, true, true},
    {"GetoptsSilentErrors", "while getopts :ab: o -x -b; do echo \"$o $OPTARG\"; done\n",
     "? x\n: b\n", "", 0, true, true},
    {"GetoptsUnknownOption", "getopts a o -z 2>/dev/null; echo \"$? $o\"\n", "0 ?\n", "", 0, true,
     true},
    {"TimesPrintsTwoLines", "times | wc -l\n", "2\n", "", 0, true, true},
    {"UlimitShowsAndSets", "ulimit -f 1000; ulimit -f; ulimit -n > /dev/null; echo $?\n",
     "1000\n0\n", "", 0, true, true},
    {"TrapExitRuns", "trap 'echo bye $?' EXIT; echo a; exit 3\n", "a\nbye 3\n", "", 3, true, true},
    {"TrapSignalRunsBetweenCommands", "trap 'echo got' USR1; kill -USR1 $$; echo after\n",
     "got\nafter\n", "", 0, true, true},
    {"TrapInterruptRunsAfterTheCommandKivshWaitsFor",
     "trap 'echo got-INT' INT; sh -c 'kill -INT $PPID'; echo after $?\n"
     "sh -c 'kill -INT $PPID; kill -INT $$'; echo after $?; trap - INT; echo end\n",
     "got-INT\nafter 0\ngot-INT\nafter 130\nend\n", "", 0, true, true},
    // wait returns at once when a trapped signal comes, with 128 + its number; the action then
    // runs.
    {"TrappedSignalEndsWait",
     "trap 'echo got $?' USR1; sleep 5 & p=$!; (sleep 0.2; kill -USR1 $$) & wait $p; echo st=$?\n"
     "(sleep 0.2; kill -USR1 $$) & wait; echo all $?; kill $p\n",
     "got 138\nst=138\ngot 138\nall 138\n", "", 0, true, true},
    {"TrapListsAndResets", "trap 'echo x' INT; trap '' HUP; trap; trap - INT; trap\n",
     "trap -- '' HUP\ntrap -- 'echo x' INT\ntrap -- '' HUP\n", "", 0, true, true},
    {"TrapKeepsTheStatus", "trap 'false' USR1; true; kill -USR1 $$; echo $?\n", "0\n", "", 0, true,
     true},
    // A subshell's traps are reset, yet until it changes one, `trap` there lists the shell's (so
    // that saved=$(trap) works); its own EXIT trap replaces the shell's.
    {"TrapResetInSubshell", "trap 'echo parent' USR1; (kill -USR1 $$; trap) ; echo done\n",
     "trap -- 'echo parent' USR1\nparent\ndone\n", "", 0, true},
    {"TrapListingInASubshellIsTheShellsUntilChanged",
     "trap 'echo bye' EXIT; trap '' INT; s=$(trap); echo \"[$s]\"; ( (trap) ) | wc -l\n"
     "(trap 'echo sub' EXIT; trap); (trap - INT; trap)\n",
     "[trap -- 'echo bye' EXIT\ntrap -- '' INT]\n2\ntrap -- 'echo sub' EXIT\ntrap -- '' "
     "INT\nsub\nbye\n",
     "", 0, true},
    {"ErrexitEndsOnFailure", "set -e; echo a; false; echo b\n", "a\n", "", 1, true, true},
    {"ErrexitExceptions",
     "set -e; false || true; ! true; false && true; if false; then :; fi; while false; do :; done; "
     "{ false && true; }; echo alive\n",
     "alive\n", "", 0, true, true},
    {"ErrexitInAFunction", "set -e; f() { false; echo no; }; f; echo no\n", "", "", 1, true, true},
    {"ErrexitCdFailure", "set -e; cd /nonexistent 2>/dev/null; echo \"would now delete in $PWD\"\n",
     "", "", 1, true},
    {"NounsetIsAnOption", "set -u; echo $-\n", "us\n", "", 0, false, true},
    {"XtraceWithPs4", "set -x; x=1 echo a 'b c'; PS4='> '; y=2\n", "a b c\n",
     "+ x=1 echo a b c\n> PS4=> \n> y=2\n", 0, true, true},
    {"XtracePs4WithASubstitutionTracesOnlyTheCommand", "PS4='+$(echo t) '; set -x; echo hi\n",
     "hi\n", "+t echo hi\n", 0, true, true},
    {"NoglobLeavesPatterns", "set -f; echo *.txt; set +f; echo *.txt\n", "*.txt\na.txt b.txt\n", "",
     0, true, true},
    {"NoclobberAndForce",
     "echo a > f; set -C; echo b > f; echo $?; echo c >| f; cat f; echo d > /dev/null; echo $?\n",
     "1\nc\n0\n", "kivsh: 1: f: File exists\n", 0, true},
    {"NoexecReadsOnly", "echo a; set -n; echo b\necho c\n", "a\n", "", 0, true, true},
    {"VerboseEchoesLines", "set -v; echo a 2>/dev/null\n", "a\n", "", 0, true, true},
    {"AllexportExports", "set -a; v=1; sh -c 'echo $v'\n", "1\n", "", 0, true, true},
    {"SpecialBuiltinRedirectionEndsTheScript", ": > /nonexistent/f; echo b\n", "",
     "kivsh: 1: /nonexistent/f: No such file or directory\n", 1, true},
    {"BuiltinsNeverRunFromPath",
     "mkdir bin; for n in set read printf type; do printf '#!/bin/sh\\necho ran\\n' > bin/$n; "
     "chmod +x bin/$n; done; PATH=\"$PWD/bin:$PATH\"; set -- a; echo x | read y; printf '%s\\n' "
     "ok; type type | sed 's/ is.*//'\n",
     "ok\ntype\n", "", 0, true, true},
    {"CommandExecKeepsRedirections", "echo hi > f; command exec 8< f; read msg <&8; echo $msg\n",
     "hi\n", "", 0, true, true},
    {"SubshellExitTrapRuns",
     "f() { (trap \"echo $v\" EXIT); }; v=bad; v=ok f; x=$(trap 'echo sub' EXIT); echo \"[$x]\"; "
     "trap '(trap \"echo inner\" EXIT; :)' EXIT\n",
     "ok\n[sub]\ninner\n", "", 0, true, true},
    {"TrapKillChangesNothing", "trap 'echo no' KILL; echo $?; trap - 9; echo $?\n", "0\n0\n", "", 0,
     true, true},
    {"BuiltinAssignmentsSeeEarlierOnes",
     "x=5 y=$((x+2)) :; echo $x $y; unset x; x=v command :; echo \"[$x]\"\n", "5 7\n[]\n", "", 0,
     true, true},
    {"FunctionFirstCalledInEval", "f() { echo \"f $1\"; }; eval 'f 1'; f 2\n", "f 1\nf 2\n", "", 0,
     true, true},
    {"NounsetRefusesUnsetParameters",
     "set -u; x=1; echo $x \"$@\" $#; set -- a; echo ${1}; echo $2; echo no\n", "1 0\na\n",
     "kivsh: 1: 2: parameter not set\n", 2, false, true},
    {"NounsetRefusesUnsetVariables", "set -u; echo \"$nosuch\"; echo no\n", "",
     "kivsh: 1: nosuch: parameter not set\n", 2, false, true},
    {"NounsetInArithmetic", "set -u; x=2; echo $((x + 1)); echo $((nosuch + 1)); echo no\n", "3\n",
     "kivsh: 1: nosuch: parameter not set\n", 2, false},
    {"ReadonlyLoopVariableEndsTheScript", "for x in a b c; do echo $x; readonly x; done; echo no\n",
     "a\n", "kivsh: 1: x: is read only\n", 2, false, true},
    {"NegatedReturnReturnsItsStatus",
     "f() { if ! return 5; then echo then; else echo else; fi; }; f; echo $?\ng() { while ! return "
     "6; do echo body; break; done; }; g; echo $?\n",
     "5\n6\n", "", 0, true, true},
    // . runs its file a command at a time, as a script: an alias defined there is read on the
    // next line, and a syntax error ends the script only once the commands before it ran.
    {"DotRunsItsFileACommandAtATime",
     "printf 'echo one\\nalias e=echo\\ne aliased\\necho \"open\\n' > inc; . ./inc; echo not "
     "here\n",
     "one\naliased\n", "kivsh: 5: ./inc: syntax error: unterminated quote\n", 2, false, true},
    // Its lines count from 1, for $LINENO and for errors, which name it after the line, as dash
    // does.
    {"DotFileLinesCountFromOne",
     "printf 'echo $LINENO\\n\\nnosuch\\n' > inc\n\n. ./inc; echo $LINENO\n", "1\n3\n",
     "kivsh: 3: ./inc: nosuch: command not found\n", 0, true},
    {"NegatedReturnEndsADotScriptWithItsStatus",
     "printf '! return 4; echo no\\n' > r.sh; . ./r.sh; echo $?\n", "4\n", "", 0, true, true},
    // Background commands and wait.
    {"BackgroundRunsOnAndWaitWaits", "sh -c 'sleep 0.2; echo late' & echo early; wait; echo done\n",
     "early\nlate\ndone\n", "", 0, true},
    {"WaitGivesTheStatusOfItsPid",
     "sh -c 'exit 3' & p=$!; echo $p | grep -c '^[0-9][0-9]*$'; wait $p; echo $?\n"
     "false & true & wait $!; echo $?\n",
     "1\n3\n0\n", "", 0, true},
    {"WaitForANonChild", "wait 1; echo $?\n", "127\n",
     "kivsh: 1: wait: pid 1 is not a child of this shell\n", 0, true},
    {"BackgroundReadsNullAndIgnoresInterrupts",
     "cat & wait\nsh -c 'kill -INT $$; echo survived' & wait $!; echo $?\necho after\n",
     "survived\n0\nafter\n", "", 0, true},
    {"BackgroundListRunsAsAWhole", "false || echo a && echo b & wait; echo c\n", "a\nb\nc\n", "", 0,
     true},
    // The job builtins in a script: background pipelines and lists are jobs, numbered and named
    // as at a terminal, their processes children of the shell, $! the last one's pid.
    {"JobsListsTheBackgroundJobs",
     "sleep 1 & jobs; jobs -p | grep -cx $!; jobs -l | sed \"s/ *$! / PID /\"\n"
     "sleep 1 | sleep 2 & jobs -l %2 | grep -cw $!\n",
     "[1]+  Running                 sleep 1 &\n1\n[1]+ PID Running                 sleep 1 &\n1\n",
     "", 0, true},
    {"JobsAreNamedAsAtATerminal",
     "sleep 1 & sleep 2 & jobs %-; jobs %+; jobs %%; jobs %?p\\ 2; jobs %sle 2; echo $?\n",
     "[1]-  Running                 sleep 1 &\n[2]+  Running                 sleep 2 &\n"
     "[2]+  Running                 sleep 2 &\n[2]+  Running                 sleep 2 &\n"
     "[2]+  Running                 sleep 2 &\n1\n",
     "kivsh: 1: jobs: %sle: ambiguous job name\n", 0, true},
    {"JobsInAPipelineSeesAJobThatEnded", "true & sleep 0.3; jobs | grep -o 'Done *true'\n",
     "Done                    true\n", "", 0, true},
    {"EndedJobIsShownOnceThenWaitStillGivesItsStatus",
     "sh -c 'exit 5' & sleep 0.2; jobs; jobs; wait $!; echo $?\n",
     "[1]+  Exit 5                  sh -c 'exit 5'\n5\n", "", 0, false},
    {"KillAndWaitTakeJobNames",
     "sleep 10 & kill %1; wait %1; echo $?\nsleep 10 & kill %%; wait; echo $?; jobs\n"
     "sh -c 'exit 3' & wait %1; echo $?; wait %1; echo $?\n",
     "143\n0\n3\n2\n", "kivsh: 3: wait: %1: no such job\n", 0, false},
    {"ChildOfTheShellWaitsForNoneOfItsJobs",
     "sleep 10 & x=$(wait %1 2>&1; echo $?; wait $! 2>&1; echo $?); echo \"$x\" | sed 's/d "
     "[0-9]*/d PID/'\n"
     "kill %1\n",
     "kivsh: 1: wait: %1: no such job\n2\nkivsh: 1: wait: pid PID is not a child of this shell\n"
     "127\n",
     "", 0, false},
    {"BackgroundPipelineIsOneJobOfTheShellsOwnProcesses",
     "sleep 10 | sleep 11 & p=$!; kill %1; wait $p; echo $?\n"
     "sleep 0.1 | sh -c 'exit 4' & wait $!; echo $?\n",
     "143\n4\n", "", 0, true},
    {"KilledLastProcessLeavesTheRestOfItsJobInReach",
     "sleep 5 | sleep 6 & kill $!; wait $!; echo $?; jobs; kill %1; wait; echo $?; jobs\n",
     "143\n[1]+  Running                 sleep 5 | sleep 6 &\n0\n", "", 0, false},
    {"StoppedJobIsListedAndKillContinuesIt",
     "sleep 10 & kill -STOP %1; sleep 0.1; jobs; kill %1; wait; echo $?; jobs\n",
     "[1]+  Stopped                 sleep 10\n0\n", "", 0, false},
    // set -m in a script: each background job in a group of its own, which bg and fg continue;
    // a foreground one stays in kivsh's group, holding no terminal to give it. No notices, as
    // there is no prompt for them.
    {"MonitorInAScriptRunsJobsInGroupsOfTheirOwn",
     "stat='read -r pid comm state ppid group rest < /proc/$$/stat'\n"
     "set -m; sh -c \"$stat; [ \\$group = \\$\\$ ]\" & wait $! || exit 1\n"
     "sleep 10 & kill -STOP $!; wait $!; echo $?; bg; kill %1; wait $!; echo $?\n"
     "sleep 0.1 & kill -STOP $!; wait $!; fg; echo $?\n"
     "sh -c \"$stat; [ \\$group != \\$\\$ ]\" && echo foreground shared\n"
     "set +m; sh -c \"$stat; [ \\$group != \\$\\$ ]\" & wait $! && echo shared\n",
     "147\n[1]+ sleep 10 &\n143\nsleep 0.1\n0\nforeground shared\nshared\n", "", 0, false},
    // A word that names no pid, no job or no option is a usage error, status 2, as in dash.
    {"WaitForNoPidOrJob", "wait abc; echo $?; wait %nosuch; echo $?; wait -n; echo $?\n",
     "2\n2\n2\n",
     "kivsh: 1: wait: `abc': not a process id or a job\nkivsh: 1: wait: %nosuch: no such "
     "job\nkivsh: 1: wait: -n: invalid option\n",
     0, false, true},
    // Statuses.
    // The report of a command that cannot start goes where the command's own standard error does.
    {"FailedStartHonoursTheCommandsRedirections",
     "nosuch 2>/dev/null; echo $?; nosuch 2>&1 | wc -l; ./nosuch 2>/dev/null; echo $?\n"
     "./a.txt 2>&1 >/dev/null | wc -l; nosuch 2>&1 >/dev/null | wc -l\n",
     "127\n1\n127\n1\n1\n", "", 0, true, true},
    // A background command that cannot start is a job of its own: $! is its pid, wait gives its
    // status.
    {"BackgroundCommandThatCannotStart",
     "nosuch & echo $?; wait $!; echo $?; ./a.txt & wait $!; echo $?\n"
     "sleep 0.1 & p=$!; nosuch 2>/dev/null & test $! != $p && echo its own pid; wait\n",
     "0\n127\n126\nits own pid\n",
     "kivsh: 1: nosuch: command not found\nkivsh: 1: ./a.txt: Permission denied\n", 0, true, true},
    {"PrefixAssignmentsSeeEarlierOnes",
     "x=1 y=$x env | grep '^[xy]=' | sort; echo \"[$x][$y]\"; x=2 y=$x :; echo $x $y\n",
     "x=1\ny=1\n[][]\n2 2\n", "", 0, true, true},
    {"PrefixPathIsTheSearchedOne",
     "mkdir bin; printf 'echo found me\\n' > bin/tool; chmod +x bin/tool; PATH=./bin:$PATH tool\n"
     "PATH=/nonexistent ls 2>/dev/null; echo $?; tool 2>/dev/null; echo $?\n",
     "found me\n127\n127\n", "", 0, true, true},
    {"CommandNotFound", "nosuch; echo $?; ./nosuch; echo $?\n", "127\n127\n",
     "kivsh: 1: nosuch: command not found\nkivsh: 1: ./nosuch: No such file or directory\n", 0,
     true},
    {"NameTooLongIsNotFound", std::string(300, 'x') + "; echo $?\n", "127\n",
     "kivsh: 1: " + std::string(300, 'x') + ": File name too long\n", 0, true},
    {"NonExecutableOnPathIsPassedOverAndRefused",
     "echo 'echo fake' > tool; cp tool ls; PATH=$PWD:$PATH; ls a.txt; tool; echo $?\n",
     "a.txt\n126\n", "kivsh: 1: tool: Permission denied\n", 0, true},
    {"FoundButNotRunnable", "/etc/passwd; echo $?; /; echo $?\n", "126\n126\n",
     "kivsh: 1: /etc/passwd: Permission denied\nkivsh: 1: /: Is a directory\n", 0, true},
    {"KilledBySignal", "sh -c 'kill -TERM $$'; echo $?; sh -c 'kill -KILL $$'; echo $?\n",
     "143\n137\n", "", 0, true},
    {"FileWithoutInterpreterRunsAsAScript", "echo 'echo script-ran $1' > s; chmod +x s; ./s arg\n",
     "script-ran arg\n", "", 0, true},
    {"SyntaxErrorEndsTheScript", "echo a\nfi\necho b\n", "a\n",
     "kivsh: 2: syntax error: near unexpected token `fi'\n", 2, true},
    // Compound commands, functions and commands over several lines.
    {"ForLoopsOverWordsFieldsAndPatterns",
     "for i in a \"b c\" *.txt; do echo \"[$i]\"; done; for i in; do echo never; done; echo $?\n",
     "[a]\n"
     "[b c]\n"
     "[a.txt]\n"
     "[b.txt]\n"
     "0\n",
     "", 0, true},
    {"ForWithoutInTakesThePositionalParameters",
     "f() { for a; do echo \"<$a>\"; done; for a do echo \"($a)\"; done; }; f 1 \"2 3\"\n",
     "<1>\n"
     "<2 3>\n"
     "(1)\n"
     "(2 3)\n",
     "", 0, true},
    // A backslash-newline joins lines wherever a blank may stand, before a reserved word or between
    // the patterns of a case too, where the parser looks for something other than a command.
    {"LineContinuationBeforeKeywordsAndPatterns",
     "for i \\\nin a b; do echo $i; done\ncase b \\\nin\n( a \\\n| b ) echo pattern;;\nesac\n",
     "a\nb\npattern\n", "", 0, true, true},
    {"WhileAndUntilCount",
     "i=; while [ \"$i\" != xxx ]; do i=x$i; echo $i; done; until [ \"$i\" = xxxxx ]; do i=x$i; "
     "echo \"u$i\"; done; echo end\n",
     "x\n"
     "xx\n"
     "xxx\n"
     "uxxxx\n"
     "uxxxxx\n"
     "end\n",
     "", 0, true},
    {"IfElifElseAndTheirStatus",
     "if false; then echo a; elif false; then echo b; else echo c; fi\n"
     "if false; then echo no; fi; echo $?; if true; then false; fi; echo $?\n",
     "c\n"
     "0\n"
     "1\n",
     "", 0, true},
    {"CaseMatchesPatternsInOrder",
     "for w in abc b.md x '*' ; do case $w in a*|x) echo \"$w: a or x\";; *.md) echo \"$w: md\";; "
     "\\*) echo \"$w: star\";; esac; done\n"
     "case x in (x) echo paren; esac; case y in x) echo no; esac; echo $?\n",
     "abc: a or x\n"
     "b.md: md\n"
     "x: a or x\n"
     "*: star\n"
     "paren\n"
     "0\n",
     "", 0, true},
    {"CasePatternsQuotedAndExpanded",
     "p='a*'; case abc in $p) echo unquoted;; esac; case abc in \"$p\") echo no;; *) echo "
     "quoted-literal;; esac; case 'a*' in \"$p\") echo same;; esac\n",
     "unquoted\n"
     "quoted-literal\n"
     "same\n",
     "", 0, true},
    {"BreakAndContinueWithLevels",
     "for i in 1 2 3; do for j in a b c; do [ $j = b ] && continue; [ $i = 2 ] && continue 2; [ $i "
     "= 3 ] && break 2; echo $i$j; done; done; echo after\n"
     "while true; do break; echo no; done; echo $?\n",
     "1a\n"
     "1c\n"
     "after\n"
     "0\n",
     "", 0, true},
    {"GroupsAndSubshells",
     "x=1; { x=2; echo in $x; }; echo $x; (x=3; echo sub $x; exit 4); echo $? $x\n",
     "in 2\n"
     "2\n"
     "sub 3\n"
     "4 2\n",
     "", 0, true},
    {"RedirectionsOnCompoundCommands",
     "{ echo one; echo two >&2; } > out 2>&1; cat out; for i in 1 2; do echo $i; done | tr 12 ab; "
     "if true; then echo x; fi > f; cat f\n"
     "while cat; do break; done < a.txt\n",
     "one\n"
     "two\n"
     "a\n"
     "b\n"
     "x\n"
     "a.txt\n",
     "", 0, true},
    {"CompoundCommandsInPipelinesNegatedAndInTheBackground",
     "! if true; then false; fi; echo $?; { echo a; echo b; } | sort -r; (sleep 0.1; echo bg) & "
     "wait; echo done\n",
     "0\n"
     "b\n"
     "a\n"
     "bg\n"
     "done\n",
     "", 0, true},
    {"FunctionsWithTheirOwnParameters",
     "f() { echo \"$# $1 $2\"; }; f a \"b c\"; echo \"$#\"\n"
     "g() (echo sub; exit 3); g; echo $?\n"
     "h() { return 4; echo no; }; h; echo $?; k() { false; return; }; k; echo $?\n",
     "2 a b c\n"
     "0\n"
     "sub\n"
     "3\n"
     "4\n"
     "1\n",
     "", 0, true},
    {"FunctionsRedefinedAndUnset",
     "f() { echo one; }; f; f() { echo two; }; f; unset -f f; f; echo $?\n",
     "one\n"
     "two\n"
     "127\n",
     "kivsh: 1: f: command not found\n", 0, true},
    {"LocalVariablesAsDashHasThem",
     "x=global; f() { local x; echo \"in: $x\"; x=changed; local y=1; echo \"$x $y\"; }; f; echo "
     "\"$x $y.\"\n",
     "in: global\n"
     "changed 1\n"
     "global .\n",
     "", 0, false},
    {"ReturnLeavesLoopsInTheFunction",
     "f() { for i in 1 2 3; do while true; do [ $i = 2 ] && return $i; break; done; echo $i; done; "
     "}; f; echo $?\n",
     "1\n"
     "2\n",
     "", 0, true},
    {"RecursionWorks",
     "count() { if [ $1 -gt 0 ]; then echo $1; count $(expr $1 - 1); fi; echo back$1; }; count 3\n",
     "3\n"
     "2\n"
     "1\n"
     "back0\n"
     "back1\n"
     "back2\n"
     "back3\n",
     "", 0, true},
    {"CommandsOverSeveralLines",
     "if true\n"
     "then\n"
     "  echo multi\n"
     "fi\n"
     "for i in a \\\n"
     "  b\n"
     "do\n"
     "  echo $i\n"
     "done\n"
     "echo x |\n"
     "  tr x y\n"
     "false ||\n"
     "  echo or\n"
     "case a in\n"
     "  a)\n"
     "    echo item\n"
     "    ;;\n"
     "esac\n"
     "f()\n"
     "{\n"
     "  echo fn\n"
     "}\n"
     "f\n",
     "multi\n"
     "a\n"
     "b\n"
     "y\n"
     "or\n"
     "item\n"
     "fn\n",
     "", 0, true},
    {"ApostrophesAndSubstitutionsOverLines",
     "echo 'a\n"
     "b'; echo \"$(echo c\n"
     "echo d)\"\n",
     "a\n"
     "b\n"
     "c\n"
     "d\n",
     "", 0, true},
    {"UnfinishedCommandAtTheEndIsASyntaxError",
     "echo a\n"
     "if true; then\n"
     "  echo x\n",
     "a\n", "kivsh: 4: syntax error: end of file unexpected (expecting `fi')\n", 2, false},
    {"LineEndingInAPipeAtTheEnd", "echo a |\n", "",
     "kivsh: 2: syntax error: unexpected end of line after `|'\n", 2, false},
    {"DeepRecursionEndsTheScriptWithAnError", "f() { f; }; f; echo after\n", "",
     "kivsh: 1: f: function calls nested too deeply\n", 2, false},
    // A subshell (parenthesised, in a pipeline, backgrounded) leaves no loop of the shell's: break
    // and continue there act on the subshell's own loops alone.
    {"BreakInASubshellLeavesOnlyItsOwnLoops",
     "for x in a b; do (for y in c; do break 2; done; echo in $x); (break; echo sub $x); break | "
     "cat; echo out $x; done\n",
     "in a\nsub a\nout a\nin b\nsub b\nout b\n", "", 0, true},
    {"BreakAndContinueOutsideALoopDoNothing", "break; echo $?; continue 2; echo $?\n",
     "0\n"
     "0\n",
     "", 0, true},
    // A count that is no number, and local outside a function, end a script as dash's errors do.
    {"BreakWithCountZeroEndsTheScript", "for i in 1 2; do echo $i; break 0; done; echo after\n",
     "1\n", "kivsh: 1: break: Illegal number: 0\n", 2, false, true},
    {"ContinueWithCountThatIsNoNumberEndsTheScript", "while continue x; do :; done; echo after\n",
     "", "kivsh: 1: continue: Illegal number: x\n", 2, false, true},
    {"ReturnWithCountThatIsNoNumberEndsTheScript", "f() { return x; }; f; echo after\n", "",
     "kivsh: 1: return: Illegal number: x\n", 2, false, true},
    {"ExitInALoopConditionGivesItsStatus", "while exit 3; do :; done; echo after\n", "", "", 3,
     true, true},
    {"LocalOutsideAFunctionEndsTheScript", "local v=1; echo after\n", "",
     "kivsh: 1: local: not in a function\n", 2, false, true},
    // Here-documents.
    {"HereDocumentsExpandUnlessTheDelimiterIsQuoted",
     "x=world\n"
     "cat <<EOF1\n"
     "hello $x \"q\" \\$x \\\"d\\\" `echo bq` $(echo sub)\n"
     "  indented\\\n"
     "joined\n"
     "EOF1\n"
     "cat <<'E'\n"
     "literal $x `no` \\$\n"
     "E\n"
     "cat <<\"E\"x\n"
     "quoted delim $x\n"
     "Ex\n",
     "hello world \"q\" $x \\\"d\\\" bq sub\n"
     "  indentedjoined\n"
     "literal $x `no` \\$\n"
     "quoted delim $x\n",
     "", 0, true},
    {"HereDocumentsTabsStrippedAndSeveralOnALine",
     "cat <<-E; cat <<F\n"
     "\ttabbed\n"
     "\t\ttwice\n"
     "\tE\n"
     "second\n"
     "F\n"
     "cat <<E\n"
     "E\n"
     "echo empty\n",
     "tabbed\n"
     "twice\n"
     "second\n"
     "empty\n",
     "", 0, true},
    {"HereDocumentsInLoopsFunctionsAndPipelines",
     "for i in 1 2; do\n"
     "  cat <<E\n"
     "loop $i\n"
     "E\n"
     "done\n"
     "f() {\n"
     "  cat <<E\n"
     "in function $1\n"
     "E\n"
     "}\n"
     "f arg; f arg2\n"
     "cat <<E | tr a-z A-Z\n"
     "piped\n"
     "E\n"
     "cat 3<<E <&3\n"
     "on three\n"
     "E\n",
     "loop 1\n"
     "loop 2\n"
     "in function arg\n"
     "in function arg2\n"
     "PIPED\n"
     "on three\n",
     "", 0, true},
    {"HereDocumentArithmeticHoldingSubstitutions",
     "n=2\ncat <<E\n$(( $(echo $n) * `echo 3` )) $(echo after)\nE\n", "6 after\n", "", 0, true},
    {"LongCompoundCommandsOverManyLines",
     "f() {\n  for i in 1 2; do\n    case $i in\n      1) echo one ;;\n      *)\n        cat <<E\n"
     "done $i }\nE\n        echo 'two\n  lines'\n        ;;\n    esac\n  done\n}\n" +
         std::string(2000, '\n') + "f\n",
     "one\ndone 2 }\ntwo\n  lines\n", "", 0, true},
    {"HereDocumentEndedByTheEndOfTheInput",
     "x=1\nfor i in a; do cat <<E\n$i\nE\ndone\ncat <<E\nline $x", "a\nline 1\n", "", 0, true},
    {"ReturnStatusSurvivesNegationAndLists",
     "f() { if ! return 5; then echo no; fi; }; f; echo $?; g() { return 3 && echo no; }; g; echo "
     "$?\n",
     "5\n3\n", "", 0, true},
    {"ForOverAReadOnlyNameEndsTheScript",
     "f() { for i in 1 2; do echo $i; readonly i; done; echo in; }; f; echo after\n", "1\n",
     "kivsh: 1: i: is read only\n", 2, false},
    {"HereDocumentLargerThanAPipeHolds", "cat <<E | wc -c\n" + std::string(100000, 'h') + "\nE\n",
     "100001\n", "", 0, true}, // Aliases.
    {"AliasesListedDefinedAndShownOne",
     "alias ll='echo ll:' e='echo ' q=\"it's\"\nalias\nalias ll nosuch; echo \"st=$?\"\n",
     "e='echo '\nll='echo ll:'\nq='it'\\''s'\nll='echo ll:'\nst=1\n",
     "kivsh: 3: alias: nosuch not found\n", 0, true},
    {"AliasesReadWhereACommandNameIs",
     "alias ll='echo ll:' e='echo ' w=world n='echo one; echo two' p='echo piped |'\n"
     "alias r='if true; then echo in-if; fi' empty=''\n"
     "ll a b\ne w\nn three\np tr a-z A-Z\nr\nx=1 ll after-assignment\n"
     ">out ll after-redirection; cat out\necho ll w\nempty\nempty echo after-empty\n",
     "ll: a b\nworld\none\ntwo three\nPIPED\nin-if\nll: after-assignment\n"
     "ll: after-redirection\nll w\nafter-empty\n",
     "", 0, true, true},
    {"AliasesNeverReadIntoThemselves",
     "alias ls='ls -d' a=b b=a e='echo ' e2='e ' w=world\n"
     "ls /\na 2>/dev/null; echo \"st=$?\"\ne2 e2 w\ne e w w\n",
     "/\nst=127\necho world\necho world w\n", "", 0, true, true},
    {"AliasesTakeEffectFromTheNextLine",
     "alias d=echo; d same line 2>/dev/null; echo \"st=$?\"\nd next line\n"
     "f() { d in-function; }\nalias d=false\nf; unalias d; f\nd 2>/dev/null; echo \"st=$?\"\n",
     "st=127\nnext line\nin-function\nin-function\nst=127\n", "", 0, true, true},
    {"UnaliasRemovesOneOrAll",
     "alias a=echo b=echo\nunalias a; alias; unalias nosuch; echo \"st=$?\"\n"
     "unalias -a; alias; echo none left\n",
     "b='echo'\nst=1\nnone left\n", "kivsh: 2: unalias: nosuch not found\n", 0, true, true},
    {"AliasesLeftAndDefinedAfterUnaliasAreRead",
     "alias a=echo b=echo\nunalias a\nb still\nunalias -a\nalias c=echo\nc again\n"
     "unalias c nosuch 2>/dev/null\nc 2>/dev/null; echo \"st=$?\"\n",
     "still\nagain\nst=127\n", "", 0, true, true},
};

// Checks kivsh itself against the whole table, whatever the two flags say. It is the one test that
// compares the table's error texts; the two after it run the other shells on the same rows to
// check that the expectations are right, and don't start kivsh.
TEST(KivshLanguage, Scripts) {
  for (const Case &c : kCases) {
    // Adds the case's name to each failure reported until the end of this iteration. Without it a
    // mismatch would give only the line of the EXPECT, which is the same for every row.
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that it is emptied between cases. Many scripts write a file
    // named `f`, and a case with noclobber on or with `>>` would act differently on one left by an
    // earlier script.
    Folder folder;
    // No arguments are given, so kivsh takes the script from standard input, as the other shells
    // do under `-s`. That is why the case that prints `$-` expects an s in it. The members left
    // out at the end of the braces keep their defaults.
    Outcome outcome = run_kivsh({{}, c.script, Feed::file, folder.path().c_str()});
    // The three checks use EXPECT, so a failed one doesn't hide the others or stop the loop, and
    // one run shows every case that is off. The text is compared whole, including the final
    // newline and the order of the lines.
    EXPECT_EQ(outcome.out, c.out);
    // An empty expectation is a check too: the script must write nothing to standard error. Cases
    // that provoke messages they don't care about send them to /dev/null within the script.
    EXPECT_EQ(outcome.err, c.err);
    // Compared even when the output matches, since a script that stops early after its last
    // visible line would otherwise look right. For example, ErrexitEndsOnFailure prints `a` and
    // must end with 1, the status of the `false` that stopped it.
    EXPECT_EQ(outcome.status, c.status);
  }
}

// Runs the rows marked `posix` through bash and holds bash to the output and status the table
// gives. A failure here means that the expectation or its flag is wrong for the installed bash,
// and says nothing of kivsh.
TEST(KivshLanguage, PosixCasesAgreeWithBash) {
  // GTEST_SKIP returns from the test, so it comes before the loop and the test counts as skipped.
  // Without the check each row would fail for want of a shell. The plain name is passed here,
  // since kBash with its options isn't something `command -v` could look up.
  if (!have("bash"))
    GTEST_SKIP() << "no bash";
  for (const Case &c : kCases) {
    // Rows without the flag are those where bash differs or where the behaviour is kivsh's own, so
    // running them could only give false alarms. The name is traced after this test because a
    // skipped row has nothing to report.
    if (!c.posix)
      continue;
    SCOPED_TRACE(c.name);
    // run_shell makes its own folder, so none is needed here as in the kivsh test. It also starts
    // bash with default signals, which the trap and kill cases count on.
    Outcome bash = run_shell(kBash, c.script);
    // Only output and status are compared. run_shell discards standard error and returns it empty,
    // so a check against c.err would fail for every row that expects a message.
    EXPECT_EQ(bash.out, c.out);
    // A shell that didn't end by a normal exit gives -1 here and fails the check, whatever it had
    // printed until then.
    EXPECT_EQ(bash.status, c.status);
  }
}

// The same comparison for the rows marked `dash`. Rows that set both flags are run by both shells,
// so a behaviour the two share is pinned twice; rows with this flag alone are those where bash
// gives another output or status.
TEST(KivshLanguage, DashCasesAgreeWithDash) {
  // Checked apart from bash, in a test of its own, so that a machine with only one of the two
  // shells still gets that one's comparison.
  if (!have("dash"))
    GTEST_SKIP() << "no dash";
  for (const Case &c : kCases) {
    // The flag is false unless a row sets it, so a new case isn't held against dash until someone
    // says that it should agree.
    if (!c.dash)
      continue;
    SCOPED_TRACE(c.name);
    // The bare name is enough, without options as for bash. Script, folder, signals and capture
    // are the same as there, so a difference between the two results comes from the shells.
    Outcome dash = run_shell("dash", c.script);
    // As for bash, the error text is left out: a row's expected messages start with `kivsh:`,
    // which dash wouldn't print.
    EXPECT_EQ(dash.out, c.out);
    EXPECT_EQ(dash.status, c.status);
  }
}

// Refused constructs: the line is a syntax error that names what is not supported, the script
// ends with status 2, and nothing of the line ran (its first command would have made `marker`).
TEST(KivshLanguage, RefusedConstructsRunNothing) {
  // Each row gives a fragment that can't be parsed, the message expected for it and the line of
  // the report. The fragment is put into a script between two commands that would each create the
  // marker file, so the rows hold neither a newline nor a command of their own to watch.
  const struct {
    // The message is only what follows `syntax error: `; the loop puts the shell's name, the line
    // and those words in front. The fragment ends the script's first line, after a complete
    // command, and the second line can become part of it when the construct is still open.
    const char *line, *message;
    int at = 1; // the line it is reported on
  } cases[] = {
      {"if true", "end of file unexpected (expecting `then')", 3},
      {"then", "near unexpected token `then'"},
      {"else", "near unexpected token `else'"},
      {"elif", "near unexpected token `elif'"},
      {"fi", "near unexpected token `fi'"},
      {"for i in 1", "near unexpected token `echo'", 2},
      {"while true", "end of file unexpected (expecting `do')", 3},
      {"until true", "end of file unexpected (expecting `do')", 3},
      {"do", "near unexpected token `do'"},
      {"done", "near unexpected token `done'"},
      {"case x in", "near unexpected token `next'", 2},
      {"esac", "near unexpected token `esac'"},
      {"{ echo x", "end of file unexpected (expecting `}')", 3},
      {"}", "near unexpected token `}'"},
      {"if true; then echo x; fi fi", "near unexpected token `fi'"},
      {"{ echo x; } y", "near unexpected token `y'"},
      {"f() echo x", "a function's body must be a compound command"},
      {"function f", "reserved word `function' is not supported"},
      {"select x in y", "reserved word `select' is not supported"},
      {"[[ x ]]", "reserved word `[[' is not supported"},
      {"((x = 1))", "`((' is not supported"},
      {"a=(1 2)", "arrays are not supported"},
      {"cat <(echo x)", "process substitution is not supported"},
      {"echo x )", "near unexpected token `)'"},
      {"cat <<<word", "`<<<' here-strings are not supported"},
      {"echo $((1 + 2)", "missing '))'"},
      {"echo $((1 + 2", "unterminated arithmetic expansion", 3},
      {"echo ${x/y/z}", "parameter operator `/' is not supported"},
      {"echo x >&y", "bad descriptor number `y'"},
      {"echo x &> f", "`&>' redirections are not supported"},
      {"echo x |& cat", "`|&' pipes are not supported"},
      {"echo 'x", "unterminated quote"},
      {"echo \"x", "unterminated quote", 3},
      {"echo $(echo x", "unterminated command substitution"},
      {"echo `echo x", "unterminated command substitution"},
      {"echo ${x", "bad substitution"},
      {"echo a > > b", "near unexpected token `>'"},
      {"echo x ;; echo y", "near unexpected token `;;'"},
  };
  for (const auto &c : cases) {
    // The fragment serves as the label, since these rows have no names.
    SCOPED_TRACE(c.line);
    // Must be new for each row: a marker left by one fragment would make the check at the end of
    // the next row fail, whatever that row did.
    Folder folder;
    // The first command is valid and complete before the fragment begins, so a shell that ran
    // commands while still reading the line would create the marker. The second line would create
    // it as well if the script went on after the error. One file name for both means that one
    // check covers both.
    Outcome outcome =
        run_kivsh({{},
                   std::string("echo ran > marker; ") + c.line + "\necho next > marker\n",
                   Feed::file,
                   folder.path().c_str()});
    // Nothing may be printed, though some fragments hold an `echo` that would be valid by itself,
    // as in `if true; then echo x; fi fi`. Seeing `x` here would mean that the first part of the
    // line had run.
    EXPECT_EQ(outcome.out, "");
    // Put together, the row for `if true` expects "kivsh: 3: syntax error: end of file unexpected
    // (expecting `then')" and a newline. As the whole text is compared, a second message, say from
    // the line after the fragment, fails the check.
    EXPECT_EQ(outcome.err, "kivsh: " + std::to_string(c.at) + ": syntax error: " + c.message +
                               std::string("\n"));
    // Status 2 sets a refused line apart from a command that failed. Had the script gone on to its
    // second line, the status would be that of the `echo` there.
    EXPECT_EQ(outcome.status, 2);
    // The real check that the line was refused before it ran: both `echo` commands write to the
    // file and not to standard output, so the empty output above can't tell whether they were run.
    EXPECT_FALSE(folder.has("marker"));
  }
}

// fc is built in, never run from PATH, where a program of its name waits to say it ran. A script
// has no history list: a listing is empty, and there is no command to run again or edit.
TEST(KivshLanguage, FcInAScriptHasNoHistoryAndIsNeverSearchedFor) {
  // The rows fall into three groups by the status they print: 0 for a listing, which is empty, 1
  // when a command to run or edit is asked for and there is none, and 2 for wrong options or too
  // many operands. They also reach fc through a variable, in a pipeline and in a substitution, as
  // each is another way of running a command that might search PATH.
  const struct {
    // The script has no newline at its end; the loop adds it. Where fc is run, an `echo` prints
    // its status, so the status belongs to the expected output and the script as a whole ends with
    // 0.
    const char *script, *out, *err;
  } cases[] = {
      {"fc -l; echo $?", "0\n", ""},
      {"name=fc; $name -lnr 1 2; echo $?", "0\n", ""},
      {"echo a | fc -l; echo $?", "0\n", ""},
      {"x=$(fc -l nosuch); echo \"[$x] $?\"", "[] 0\n", ""},
      {"command -V fc", "fc is a shell builtin\n", ""},
      {"fc -s; echo $?", "1\n", "kivsh: 1: fc: no command found\n"},
      {"fc -s a=b -1; echo $?", "1\n", "kivsh: 1: fc: no command found\n"},
      {"fc; echo $?", "1\n", "kivsh: 1: fc: no command found\n"},
      {"FCEDIT=true fc 1 2; echo $?", "1\n", "kivsh: 1: fc: no command found\n"},
      {"fc -x; echo $?", "2\n", "kivsh: 1: fc: -x: invalid option\n"},
      {"fc -l -e; echo $?", "2\n", "kivsh: 1: fc: -e: option requires an argument\n"},
      {"fc -l 1 2 3; echo $?", "2\n", "kivsh: 1: fc: too many arguments\n"},
      {"fc -s a=b 1 2; echo $?", "2\n", "kivsh: 1: fc: too many arguments\n"},
  };
  // Each round builds a program named fc that would give itself away, puts its folder first on
  // PATH and then runs the row's script.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.script);
    Folder folder;
    // A folder of its own for the decoy, so that PATH can name it without also offering the other
    // files of the test folder as commands.
    std::string bin = folder.path() + "/bin";
    // The steps are joined with `&&`, so the result is 0 only if the decoy exists, has its text
    // and can be executed. This is an ASSERT because without a decoy the rows would pass even if
    // kivsh did search for fc. The doubled backslashes reach the shell's printf as `\n`, which
    // turns them into the newlines of a two-line script.
    ASSERT_EQ(system(("mkdir '" + bin + "' && cd '" + bin +
                      "' && printf '#!/bin/sh\\necho ran\\n' > fc && chmod +x fc")
                         .c_str()),
              0);
    // Members are given by position, so nullptr and false fill the places before the environment
    // entries. The decoy's folder comes first, so a search for fc would find it before a program
    // of that name in the system's folders, and those stay on PATH for anything else.
    Outcome outcome = run_kivsh({{},
                                 std::string(c.script) + "\n",
                                 Feed::file,
                                 folder.path().c_str(),
                                 nullptr,
                                 false,
                                 {"PATH=" + bin + ":/usr/bin:/bin"}});
    // Also catches the decoy: had it run, a line `ran` would stand here, and a status of 0 for the
    // rows that expect 1 or 2.
    EXPECT_EQ(outcome.out, c.out);
    // The wording is compared in full, so the rows fix which problem is named. `fc -l -e` must
    // complain of the argument that -e lacks, and `fc -s a=b 1 2` of the number of operands, not
    // of the missing history.
    EXPECT_EQ(outcome.err, c.err);
    // Always 0, because each script ends in a command that succeeds. Another value means that a
    // failing fc ended the script, which it must not do.
    EXPECT_EQ(outcome.status, 0);
  }
}

// A hangup that ends an interactive kivsh while fc's editor runs leaves no temporary file of fc's
// behind, and runs nothing more of its input.
TEST(KivshLanguage, HangupAmidFcsEditorLeavesNoTemporaryFile) {
  // Holds both the editor script and the directory for temporary files, so a file that is left
  // behind by mistake still disappears with the folder once the test has reported it.
  Folder folder;
  // Both paths are absolute, since they go into environment variables whose use shouldn't depend
  // on the current directory.
  std::string editor = folder.path() + "/edit", temporary = folder.path() + "/tmp";
  // The editor signals its parent, which is the shell that started it, and then turns into a
  // sleep. The sleep keeps the editor running while the hangup is dealt with; an editor that ended
  // at once could let fc finish in the ordinary way before the signal took effect. The stream
  // closes with this statement, which matters because a file still open for writing can't be
  // executed.
  std::ofstream(editor) << "#!/bin/sh\nkill -HUP $PPID\nexec sleep 1\n";
  // A file made by ofstream has no execute permission, so it must be added before the editor can
  // be started by its path. ASSERT, since no hangup would be sent without it.
  ASSERT_EQ(chmod(editor.c_str(), 0700), 0);
  // A directory used for nothing else, so whatever is found in it afterwards was left by the run.
  // In a shared temporary directory, files of other programs would be counted as well.
  ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
  // `-i` is needed because only an interactive kivsh has a history for fc to work on. The first
  // line gives it a command to edit, the second opens the editor on that command, and the third is
  // there to be missed: it must not run once the hangup has come. FCEDIT names the editor and
  // TMPDIR the directory that is looked through below.
  Outcome outcome = run_kivsh({{"-i"},
                               "echo one\nfc\necho after\n",
                               Feed::pipe,
                               folder.path().c_str(),
                               nullptr,
                               false,
                               {"FCEDIT=" + editor, "TMPDIR=" + temporary, "KIVSH_HISTFILE="}});
  // A shell killed by a signal has no exit status, which is shown as -1. A shell that caught the
  // signal and then left with exit(129) would give 129 and fail here, so the test insists that the
  // hangup itself ends the process.
  EXPECT_EQ(outcome.status, -1) << "ended by the hangup";
  // The single `one` comes from the first line of the input. A second one would mean that the
  // edited command was run although the editor never finished, and `after` that the shell went on
  // reading.
  EXPECT_EQ(outcome.out, kBanner + "one\n");
  // Names are gathered and not just counted, so that a failure can say which file stayed.
  std::vector<std::string> left;
  if (DIR *dir = opendir(temporary.c_str())) {
    // readdir gives null after the last entry, which ends the loop. It also returns `.` and `..`,
    // which every directory has; names that start with a dot are passed over so that these two
    // don't count as leftovers.
    while (const dirent *entry = readdir(dir))
      if (entry->d_name[0] != '.')
        left.push_back(entry->d_name);
    closedir(dir);
  }
  // The message is built only when the check fails, which means that the vector has an element.
  // That is what makes front() valid here, as calling it on an empty vector is undefined; the call
  // must stay on the right of the check.
  EXPECT_TRUE(left.empty()) << left.front();
}

// kivsh -c COMMANDS [NAME [ARG...]] and kivsh FILE [ARG...]: $0 and the positional parameters,
// the string parsed whole, the file's errors; standard input stays the commands'.
TEST(KivshLanguage, Invocation) {
  // The rows cover text from -c, a script file, -s and an interactive run. The interactive row
  // shows how prompts are counted: four input lines give five of them, one before `echo hi`, one
  // before the `for` line, a `> ` before each of the two lines inside the loop, and a last one
  // where the input ends.
  const struct {
    // The arguments after the program's name. At least one is needed in each row, because the
    // label below reads the first without a check.
    std::vector<std::string> args;
    // The input is what the commands can read, not the script, except in the rows with -s or -i.
    // The expected error may be left empty together with status 2 to mark a usage error, which is
    // then checked in another way below.
    std::string input, out, err;
    // The values tell the ways of failing apart: 127 for a script file that doesn't exist, 126 for
    // one that is a directory, 2 for wrong usage or syntax, and otherwise the script's own status.
    // The 5 in two rows comes from the last line of the file written below, so it shows that the
    // file was run to its end.
    int status;
  } cases[] = {
      {{"-c", "echo $0 $1 $2 ${3}x $#; echo \"$@\"", "name", "a", "b c"},
       "",
       "name a b c x 2\na b c\n",
       "",
       0},
      {{"-c", "echo $0 $#"}, "", "kivsh 0\n", "", 0},
      {{"-c", "echo one\necho two; exit 7"}, "", "one\ntwo\n", "", 7},
      {{"-c", "echo ran; if"},
       "",
       "",
       "kivsh: 1: syntax error: end of file unexpected (expecting `then')\n",
       2},
      {{"-c", "cat"}, "from stdin\n", "from stdin\n", "", 0},
      {{"-c", "echo \"[$-]\""}, "", "[]\n", "", 0},
      {{"-H", "-c", "echo one; echo !! \"[$-]\""}, "", "one\n!! [H]\n", "", 0},
      {{"script", "p", "q r"}, "input line\n", "script p q r 2\ninput line\n", "", 5},
      // Options before the commands, as sh takes them: letters, -o NAME, -c among the letters.
      {{"-e", "-c", "false; echo no"}, "", "", "", 1},
      {{"-ec", "echo $-"}, "", "e\n", "", 0},
      {{"-o", "noglob", "+o", "noglob", "-fc", "echo *"}, "", "*\n", "", 0},
      {{"-s", "x", "y"}, "echo $# $1 $-\n", "2 x s\n", "", 0},
      {{"-a", "--", "script", "p"}, "input line\n", "script p 1\ninput line\n", "", 5},
      {{"-o", "nosuch", "-c", "echo"}, "", "", "", 2},
      {{"nofile"}, "", "", "kivsh: nofile: No such file or directory\n", 127},
      {{"."}, "", "", "kivsh: .: Is a directory\n", 126},
      {{"-c"}, "", "", "", 2},
      // Interactive on a pipe or a file: each line's prompt on standard error, PS2 within a
      // command, and one more where the input ends.
      {{"-i"},
       "echo hi\nfor i in 1; do\necho $i\ndone\n",
       kBanner + "hi\n1\n",
       "kivsh$ kivsh$ > > kivsh$ ",
       0},
  };
  for (const auto &c : cases) {
    // Two words are joined because many rows start with the same `-c`. The size is looked at
    // before the second word is read, as rows like `{"."}` have only one.
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    Folder folder;
    // Written for every row, though only those that name `script` run it. The `cat` shows that
    // standard input is still the commands' when the script comes from a file. For the arguments
    // `p` and `q r` it prints `script p q r 2`: two parameters, the second holding a space. With
    // `p` alone the unquoted `$2` vanishes and the line is `script p 1`.
    std::ofstream(folder.path() + "/script") << "echo $0 $1 $2 $#\ncat\nexit 5\n";
    // Running inside the folder is what lets the rows name the file by the bare word `script`, and
    // that same word is then what `$0` has to print.
    Outcome outcome = run_kivsh({c.args, c.input, Feed::file, folder.path().c_str()});
    // For an interactive row this includes the banner, which goes to standard output, while the
    // prompts are expected on standard error.
    EXPECT_EQ(outcome.out, c.out);
    // The text is compared exactly unless the status is 2 and no error was given. So `-c cat`,
    // with status 0, must be silent; `echo ran; if`, with status 2 and a message, must match it;
    // and `-c` without its text, with status 2 and none, only has to show the usage. A new row for
    // a syntax error must therefore state its message, or it would be taken for a usage error.
    if (!c.err.empty() || c.status != 2)
      EXPECT_EQ(outcome.err, c.err);
    else // a usage error (its err left empty here): what was wrong, then the usage
      EXPECT_NE(outcome.err.find("\nusage: kivsh"), std::string::npos);
    // Checked for each row, including usage errors, where it is the only exact value compared
    // besides the output.
    EXPECT_EQ(outcome.status, c.status);
  }
}

// A script's errors name it and their line as dash does, $0 standing for the script: a file by
// the path it was given, -c text and standard input by $0 (kivsh unless -c names another).
TEST(KivshLanguage, ErrorsNameTheScriptAndTheLine) {
  const struct {
    // Empty for the rows that feed the script through standard input. The label below allows for
    // that.
    std::vector<std::string> args;
    // No output is listed because none is compared: the `echo` commands are there only to push the
    // failing command to a later line, so that a counter stuck at 1 would be noticed.
    std::string input, err;
    // The status of the last command run, as these errors don't end the script, apart from the
    // syntax error with its 2. `s.sh` ends with the failed cd and so gives 1, although its earlier
    // command gave 127. An assignment whose substitution fails passes on that status, hence 127
    // for `x=$(nosuch)`.
    int status;
  } cases[] = {
      {{"s.sh"},
       "",
       "s.sh: 3: nosuch: command not found\ns.sh: 4: cd: /nonexistent: No such file or directory\n",
       1},
      {{"-c", "echo a\nnosuch"}, "", "kivsh: 2: nosuch: command not found\n", 127},
      {{"-c", "nosuch", "myname"}, "", "myname: 1: nosuch: command not found\n", 127},
      {{"-c", "echo a\necho b; x=$(nosuch)"}, "", "kivsh: 2: nosuch: command not found\n", 127},
      {{"-c", "echo a\necho b\nfi"}, "", "kivsh: 3: syntax error: near unexpected token `fi'\n", 2},
      {{}, "true\nnosuch\n", "kivsh: 2: nosuch: command not found\n", 127},
      {{},
       "echo a \\\nb; nosuch\nnosuch2\n",
       "kivsh: 2: nosuch: command not found\nkivsh: 3: nosuch2: command not found\n",
       127},
  };
  for (const auto &c : cases) {
    // Calling back() on an empty vector is undefined, so the rows without arguments are labelled
    // by their input instead. For the others the last argument says more than the first, which is
    // often just `-c`.
    SCOPED_TRACE(c.args.empty() ? c.input : c.args.back());
    Folder folder;
    std::ofstream(folder.path() + "/s.sh") << "echo a\n\nnosuch\ncd /nonexistent\n";
    Outcome outcome = run_kivsh({c.args, c.input, Feed::file, folder.path().c_str()});
    // The name in front changes with the row: `s.sh` for the file, `myname` where -c is followed
    // by a name, and `kivsh` for the rest. The whole text is compared, so the messages must also
    // come in the order of the commands.
    EXPECT_EQ(outcome.err, c.err);
    // Shows that the script went on after the first error, together with the text above: for the
    // file, 1 can come only from the cd on its last line.
    EXPECT_EQ(outcome.status, c.status);
  }
}

// History is a terminal session's: a script loads no plugin unless it is named, so that every
// line, "history" in it or not, reaches its commands and nothing else lands in the output.
TEST(KivshLanguage, ScriptsLoadAPluginOnlyWhenNamed) {
  // The first four rows name no plugin and must act as a plain shell would, though `history`
  // stands in their text. The last two name one, and then a line holding that word is answered
  // with a copy of it, indented by four spaces, and isn't run. That is why `echo history` appears
  // there as the command itself and not as its output.
  const struct {
    std::vector<std::string> args;
    // No errors are listed, since every row must leave standard error empty. The rows with a
    // plugin also expect the banner, which the others must not print.
    std::string input, out;
    // Needed because `: > history.txt` prints nothing when it runs, so silence alone couldn't tell
    // a command that ran from one that was dropped. With the plugin loaded the line is answered
    // instead and the file must be missing.
    bool made; // the script made history.txt
  } cases[] = {
      {{"-c", "echo history; grep -c history notes; echo rc=$?"}, "", "history\n1\nrc=0\n", false},
      {{"-c", ": > history.txt; echo after"}, "", "after\n", true},
      {{}, ": > history.txt; echo history\n", "history\n", true},
      {{"s.sh"}, "", "history\n", true},
      {{"--plugin", ECHOLOG_SO, "-c", "echo history"}, "", kBanner + "    echo history\n", false},
      {{"--plugin", ECHOLOG_SO}, ": > history.txt\n", kBanner + "    : > history.txt\n", false},
  };
  for (const auto &c : cases) {
    // Rows for standard input may have no arguments, and then the script itself is the label, as
    // back() needs an element to return.
    SCOPED_TRACE(c.args.empty() ? c.input : c.args.back());
    Folder folder;
    // Gives grep one line to find, so the first row prints 1 for the count and `rc=0` after it.
    // Had the line been taken by a plugin, neither would appear.
    std::ofstream(folder.path() + "/notes") << "the history of it\n";
    // The file form of the standard input row, with both commands on one line. It is written for
    // each row and run only by the one that names it.
    std::ofstream(folder.path() + "/s.sh") << ": > history.txt; echo history\n";
    // The folder is new for each row, which the check for history.txt relies on: the file made by
    // one row would otherwise be found by the next.
    Outcome outcome = run_kivsh({c.args, c.input, Feed::file, folder.path().c_str()});
    // Compared whole, so a line added by a plugin nobody asked for would fail the first four rows
    // even if their commands ran as they should.
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
    // Zero also for the rows whose line was answered by the plugin and never run: being answered
    // doesn't count as a failure.
    EXPECT_EQ(outcome.status, 0);
    // Compared in both directions: the file has to exist where the command should have run and has
    // to be missing where the plugin took the line or no command made it.
    EXPECT_EQ(folder.has("history.txt"), c.made);
  }
}

// A script maps neither the history library nor a plugin unless a plugin is named, which then
// finds the history functions in the history library kivsh loaded; it never maps readline.
TEST(KivshLanguage, ScriptsMapTheHistoryLibraryOnlyForANamedPlugin) {
  // Spelt so that no line holds "history", which the plugin would answer.
  const std::string kProbe = "grep -q 'libhis[t]ory' /proc/$$/maps && echo histlib; "
                             "grep -q libreadline /proc/$$/maps && echo readline; "
                             "grep -q Echolog /proc/$$/maps && echo plugin; true";
  // The probe prints one word for each library it finds mapped, in a fixed order, so an empty
  // output means that none was. `$$` is kivsh's own pid, so each grep reads the shell's map and
  // not its own. The final `true` makes the script end with 0 even when the last search finds
  // nothing. No row expects the word `readline`, which makes its absence part of every check.
  const struct {
    // Two rows have none and take the probe from standard input; the others use -c, a file, or
    // name the plugin. Each way of starting is tried because each could load libraries at a
    // different point.
    std::vector<std::string> args;
    // In the last row the probe runs first and prints its words, then the line `history` is
    // answered with a list of the two lines read so far, each indented by four spaces. This shows
    // that the plugin isn't only mapped but works with the history library it found.
    std::string input, out;
    // A field here, unlike in the other tables, so that the same script can be given through a
    // file and through a pipe. The two rows without arguments differ in nothing else and must both
    // stay free of the libraries.
    Feed feed;
  } cases[] = {
      {{"-c", kProbe}, "", "", Feed::file},
      {{}, kProbe + "\n", "", Feed::file},
      {{}, kProbe + "\n", "", Feed::pipe},
      {{"s.sh"}, "", "", Feed::file},
      {{"--plugin", ECHOLOG_SO, "-c", kProbe}, "", kBanner + "histlib\nplugin\n", Feed::file},
      {{"--plugin", ECHOLOG_SO},
       kProbe + "\nhistory\n",
       kBanner + "histlib\nplugin\n    " + kProbe + "\n    history\n",
       Feed::pipe},
  };
  for (const auto &c : cases) {
    // Falls back to the input for the rows without arguments. Several labels are then the probe's
    // text, so rows that share it are told apart by the output they expected.
    SCOPED_TRACE(c.args.empty() ? c.input : c.args.back());
    Folder folder;
    // The probe is one long line, and the newline added here completes it. The rows for standard
    // input add their own, while -c takes the text without one.
    std::ofstream(folder.path() + "/s.sh") << kProbe << "\n";
    // Passes the row's feed where the other tests fix it. No environment entries are given, so the
    // plugin rows differ from the rest by their arguments and input alone.
    Outcome outcome = run_kivsh({c.args, c.input, c.feed, folder.path().c_str()});
    // For the rows without a plugin this is the empty string, so a single library found by the
    // probe fails the check, and the word printed tells which it was.
    EXPECT_EQ(outcome.out, c.out);
    // An unreadable map or a pattern grep rejects would leave a message here. The check keeps such
    // an error from passing for `nothing mapped`, since the output would be empty in both cases.
    EXPECT_EQ(outcome.err, "");
    // The probe's last command is `true`, so another status means that kivsh stopped before the
    // end of it or failed by itself, for instance while loading the plugin.
    EXPECT_EQ(outcome.status, 0);
  }
}

} // namespace
