#!/bin/sh
# Runs a command with its output in a log: prints one progress line, then only the log's lines
# meant for the user ("Echolog: ..."); on failure, the whole log.
# usage: quietly.sh LABEL LOG COMMAND [ARG]...
set -u
label=$1
log=$2
shift 2
mkdir -p "$(dirname "$log")"
echo "$label..."
if "$@" >"$log" 2>&1; then
  grep '^Echolog: ' "$log" || true
else
  status=$?
  cat "$log" >&2
  echo "Failed: $label (the output above is kept in $log)" >&2
  exit $status
fi
