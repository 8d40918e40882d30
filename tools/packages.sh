#!/bin/sh
# Makes sure the Debian packages that a part of the project needs are installed: installs the
# missing ones with apt-get (through sudo when not root), or, where it cannot check or install
# them, names them and fails. Silent when nothing is missing. On a system without dpkg, install
# the equivalents yourself and set ECHOLOG_PACKAGES=installed to skip the check.
# usage: packages.sh PART...   PART: shell, tests, bench, shells, ci
set -eu

wanted=""
for part in "$@"; do
  case $part in
  shell) wanted="$wanted cmake make g++ gcc lld libreadline-dev" ;;
  tests) wanted="$wanted binutils libgtest-dev libgmock-dev valgrind python3 pkg-config tmux clang syncthing" ;;
  bench) wanted="$wanted libbenchmark-dev libboost-dev python3" ;;
  shells) wanted="$wanted dash bash mksh busybox zsh yash time python3" ;;
  ci) wanted="$wanted clang libclang-rt-14-dev" ;;
  *)
    echo "packages.sh: $part: unknown part (shell, tests, bench, shells, ci)" >&2
    exit 2
    ;;
  esac
done

wanted=${wanted# }
[ "${ECHOLOG_PACKAGES:-}" != installed ] || exit 0
if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "packages.sh: no dpkg-query here to check for the Debian packages $wanted." >&2
  echo "Install them or their equivalents, then run again with ECHOLOG_PACKAGES=installed." >&2
  exit 1
fi

# The packages among $wanted that are not installed, once each.
missing_packages() {
  missing=""
  for package in $wanted; do
    case " $missing " in *" $package "*) continue ;; esac
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
      missing="$missing $package"
  done
  echo "${missing# }"
}
missing=$(missing_packages)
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
still_missing=$(missing_packages)
if [ -n "$still_missing" ]; then
  echo "Still not installed after apt-get: $still_missing. Install them and run again." >&2
  exit 1
fi
