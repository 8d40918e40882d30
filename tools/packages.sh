#!/bin/sh
# Makes sure the Debian packages that a part of the project needs are installed: installs the
# missing ones with apt-get (through sudo when not root), or, where it cannot, names them and
# fails. Silent when nothing is missing; on a system without dpkg it checks nothing and leaves the
# reporting to CMake.
# usage: packages.sh PART...   PART: shell, tests, bench, ci
set -eu

wanted=""
for part in "$@"; do
  case $part in
  shell) wanted="$wanted cmake make g++ gcc libreadline-dev" ;;
  tests) wanted="$wanted binutils libgtest-dev libgmock-dev valgrind python3 pkg-config tmux" ;;
  bench) wanted="$wanted libbenchmark-dev python3" ;;
  ci) wanted="$wanted clang libclang-rt-14-dev" ;;
  *)
    echo "packages.sh: $part: unknown part (shell, tests, bench, ci)" >&2
    exit 2
    ;;
  esac
done

command -v dpkg-query >/dev/null 2>&1 || exit 0
missing=""
for package in $wanted; do
  case " $missing " in *" $package "*) continue ;; esac
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
    missing="$missing $package"
done
missing=${missing# }
[ -n "$missing" ] || exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 && sudo=sudo
fi
if ! command -v apt-get >/dev/null 2>&1 || { [ "$(id -u)" -ne 0 ] && [ -z "$sudo" ]; }; then
  echo "Missing packages: $missing. Install them (apt-get install $missing) and run again." >&2
  exit 1
fi

echo "Installing $missing with ${sudo:+sudo }apt-get..."
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { $sudo apt-get update && $sudo apt-get install -y --no-install-recommends $missing; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "Could not install: $missing. Install them and run again." >&2
  exit 1
fi
