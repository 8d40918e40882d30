#!/bin/sh
# Runs the benchmarks, prints the tables of docs/benchmarks.md and, when gnuplot is installed,
# draws the sort plot; everything lands in BUILD/bench/MODE/.
# usage: run.sh BUILD full|quick
set -eu
build=$1
mode=$2
out=$build/bench/$mode
case $mode in
full) options="--benchmark_repetitions=3 --benchmark_report_aggregates_only=true" ;;
quick) options="--quick" ;;
*)
  echo "run.sh: $mode: full or quick" >&2
  exit 2
  ;;
esac
mkdir -p "$out"
start=$(date +%s)
# shellcheck disable=SC2086 # the options are words
"$build/bench/echolog_bench" $options --benchmark_out="$out/results.json" \
  --benchmark_out_format=json
python3 "$(dirname "$0")/report.py" "$out/results.json" "$out/sort.tsv" | tee "$out/results.md"
if command -v gnuplot >/dev/null 2>&1; then
  gnuplot -e "data='$out/sort.tsv'; output='$out/sort.png'" "$(dirname "$0")/plot.gp"
  plot="; the plot is $out/sort.png"
else
  plot="; gnuplot is not installed, so the plot was skipped (apt-get install gnuplot-nox draws it)"
fi
echo "Benchmarks took $(($(date +%s) - start)) s; the tables are in $out/results.md$plot."
