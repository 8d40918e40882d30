#!/bin/sh
# Installs the build into a temporary prefix, moves the tree elsewhere (the install is
# relocatable), and uses it: a C11 consumer through pkg-config, a C++ consumer through
# find_package(Echolog), the examples of docs/list.md, and the installed kivsh with its plugin.
# usage: install_test.sh BUILD_DIR SOURCE_DIR (installs BUILD_DIR with cmake --install)
#        install_test.sh --installed PREFIX SOURCE_DIR (checks an install made already)
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$1" = --installed ]; then
  cp -a "$2" "$work/moved"
  source=$3
else
  cmake --install "$1" --prefix "$work/installed" >/dev/null
  mv "$work/installed" "$work/moved"
  source=$2
fi
prefix=$work/moved
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name echolog-list.pc)")

expect() { # expect WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAIL: %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    exit 1
  fi
  echo "ok: $1"
}

cc -std=c11 -Wall -Wextra -pedantic-errors -o "$work/c_consumer" \
  "$source/tests/consumers/c/list_consumer.c" $(pkg-config --cflags --libs echolog-list)
expect "C11 consumer through pkg-config" "1 2 3 size 3" "$("$work/c_consumer")"

cmake -S "$source/tests/consumers/cxx" -B "$work/cxx" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cxx" >/dev/null
expect "C++ consumer through find_package" "ways both walk " "$("$work/cxx/list_consumer_cxx")"

python3 "$source/tests/doc_examples.py" "$source/docs/list.md" "$work/examples"
for example in "$work"/examples/*.c; do
  cc -std=c11 -Wall -Wextra -pedantic-errors -o "${example%.c}" "$example" \
    $(pkg-config --cflags --libs echolog-list)
  expect "$(basename "$example") from docs/list.md" "$(cat "${example%.c}.expected")" "$("${example%.c}")"
done
for example in "$work"/examples/*.cpp; do
  c++ -std=c++17 -Wall -Wextra -pedantic-errors -o "${example%.cpp}" "$example" \
    $(pkg-config --cflags --libs echolog-list)
  expect "$(basename "$example") from docs/list.md" "$(cat "${example%.cpp}.expected")" "$("${example%.cpp}")"
done

# kivsh runs with a HOME, state folder and history file of its own and nothing of the caller's
# environment, and must leave that HOME empty.
mkdir "$work/home" "$work/state"
sandbox="env -i HOME=$work/home XDG_STATE_HOME=$work/state KIVSH_HISTFILE=$work/kivsh_history
  PATH=/usr/bin:/bin LC_ALL=C LANGUAGE= TERM=dumb"
kivsh() {
  $sandbox "$prefix/bin/kivsh" "$@"
}
# The same kivsh at a terminal (a pseudo-terminal), where it loads its plugin: each of the lines
# after the first argument is typed at a prompt. What the terminal showed, without carriage returns
# and readline's control sequences, and kivsh's status.
at_terminal() {
  python3 -c '
import os, pty, re, sys
lines, command = sys.argv[1].split("\n"), sys.argv[2:]
pid, fd = pty.fork()
if pid == 0:
    os.execvp(command[0], command)
shown = b""
# Reads until what is shown ends with the `count`th `wanted`, or to the end; whether it came.
def read_until(wanted, count=1):
    global shown
    while wanted is None or not (shown.endswith(wanted) and shown.count(wanted) >= count):
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            return False
        if not chunk:
            return False
        shown += chunk
    return True
# The Nth line is typed only at the Nth prompt: typed ahead, the terminal would echo it between two
# reads of kivsh, and typed after kivsh has ended, while kivsh is still closing it.
for typed, line in enumerate(lines):
    if not read_until(b"kivsh$ ", typed + 1):
        break
    try:
        os.write(fd, line.encode() + b"\n")
    except OSError:
        break
read_until(None)
status = os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", shown.decode(errors="replace")).replace("\r", "")
sys.stdout.write("%s\n%d" % (text, status))
' "$@"
}
plugin=$(find "$prefix" -name Echolog.so)
expect "installed kivsh at a terminal with the installed plugin" "Plugin 'Echolog' initialized...
kivsh$ echo hi
hi
kivsh$ history
    echo hi
    history
kivsh$ exit

0" "$(at_terminal "echo hi
history
exit" $sandbox "$prefix/bin/kivsh")"
expect "installed kivsh running a script loads no plugin" "hi
history" "$(printf 'echo hi\necho history\n' | kivsh)"
rm "$plugin"
expect "kivsh at a terminal looks for the plugin beside itself" \
  "kivsh: $prefix/bin/../${plugin#"$prefix"/}: cannot open shared object file: No such file or directory

2" "$(at_terminal "" $sandbox "$prefix/bin/kivsh")"
expect "kivsh leaves its HOME empty" "" "$(ls -A "$work/home")"
