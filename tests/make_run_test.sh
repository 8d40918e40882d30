#!/bin/sh
# Runs the Makefile's `run` target with stand-ins for cmake and the shell: make says nothing of its
# own whatever status the shell ends with, fails only when the build does, and the shell gets the
# caller's environment without make's variables.
# usage: make_run_test.sh SOURCE_DIR
set -u
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/build/kivsh"
: >"$work/build/CMakeCache.txt"
# cmake ends with $CMAKE_STATUS; the shell writes its environment's names, then ends with $STATUS
# or, for "killed", by SIGKILL.
# shellcheck disable=SC2016 # the stand-in expands it
printf '#!/bin/sh\nexit "$CMAKE_STATUS"\n' >"$work/bin/cmake"
cat >"$work/build/kivsh/kivsh" <<STUB
#!/bin/sh
env | sed "s/=.*//" | sort | tr "\\n" " " >"$work/names"
[ "\$STATUS" != killed ] || kill -KILL \$\$
exit "\$STATUS"
STUB
chmod +x "$work/bin/cmake" "$work/build/kivsh/kivsh"

failures=0
# check WHAT CMAKE_STATUS STATUS EXPECTED_STATUS EXPECTED_STDOUT EXPECTED_STDERR EXPECTED_NAMES
check() {
  rm -f "$work/names"
  env -i PATH="$work/bin:$PATH" HOME="$work" ECHOLOG_PACKAGES=installed KEPT=yes _=/usr/bin/make \
    CMAKE_STATUS="$2" STATUS="$3" make --no-print-directory -C "$source" run BUILD="$work/build" JOBS=1 \
    >"$work/stdout" 2>"$work/stderr" </dev/null
  status=$?
  got_names=$(cat "$work/names" 2>/dev/null)
  stderr=$(sed -e "s|$work|WORK|g" -e "s/Makefile:[0-9]*:/Makefile:N:/" "$work/stderr")
  if [ "$status" != "$4" ] || [ "$(cat "$work/stdout")" != "$5" ] || [ "$stderr" != "$6" ] ||
    [ "$got_names" != "$7" ]; then
    printf 'FAIL: %s\nstatus %s (expected %s)\n--- stdout\n%s\n--- stderr\n%s\n--- names\n%s\n' \
      "$1" "$status" "$4" "$(cat "$work/stdout")" "$stderr" "$got_names"
    failures=$((failures + 1))
  else
    echo "ok: $1"
  fi
}

building="Building kivsh and Echolog.so..."
names="CMAKE_STATUS ECHOLOG_PACKAGES HOME KEPT PATH PWD STATUS "
check "the shell ends with 0" 0 0 0 "$building" "" "$names"
check "the shell ends with 3" 0 3 0 "$building" "" "$names"
check "the shell is killed" 0 killed 0 "$building" "Killed" "$names"
check "the build fails" 1 0 2 "$building" "Failed: Building kivsh and Echolog.so (the output above is kept in WORK/build/build.log)
make: *** [Makefile:N: run] Error 1" ""
[ "$failures" -eq 0 ]
