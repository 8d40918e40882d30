#!/bin/sh
# Runs the benchmarks one group at a time, saying which; then prints the tables of
# docs/benchmarks.md and, when gnuplot is installed, draws the sort plot. Everything lands in
# BUILD/bench/MODE/, the benchmarks' own output in its bench.log.
# usage: run.sh BUILD full|quick
set -eu
build=$1
mode=$2
out=$build/bench/$mode
bench=$build/bench/echolog_bench
case $mode in
full)
  sizes=""
  options="--benchmark_repetitions=3 --benchmark_report_aggregates_only=true"
  report=""
  ;;
quick)
  sizes="--quick"
  options=""
  report="--quick"
  ;;
*)
  echo "run.sh: $mode: full or quick" >&2
  exit 2
  ;;
esac
mkdir -p "$out"
rm -f "$out"/*.json
log=$out/bench.log
: >"$log"
start=$(date +%s)
# The groups are the first parts of the benchmarks' names, in the order they are registered.
# shellcheck disable=SC2086 # the options are words
names=$("$bench" $sizes --benchmark_list_tests)
groups=$(echo "$names" | sed 's|/.*||' | awk '!seen[$0]++')
count=$(echo "$groups" | wc -l)
i=0
for group in $groups; do
  i=$((i + 1))
  echo "Benchmarks $i of $count: $group..."
  # shellcheck disable=SC2086
  if ! "$bench" $sizes $options --benchmark_filter="^$group/" \
    --benchmark_out="$out/$group.json" --benchmark_out_format=json >>"$log" 2>&1; then
    cat "$log" >&2
    echo "Failed: the $group benchmarks (the output above is kept in $log)" >&2
    exit 1
  fi
done
echo
status=0
# shellcheck disable=SC2086
python3 "$(dirname "$0")/report.py" $report --plot "$out/sort.tsv" "$out"/*.json \
  >"$out/results.md" || status=$?
cat "$out/results.md"
[ "$status" -eq 0 ] || exit "$status"
if command -v gnuplot >/dev/null 2>&1; then
  gnuplot -e "data='$out/sort.tsv'; output='$out/sort.png'" "$(dirname "$0")/plot.gp"
  plot="; the plot is $out/sort.png"
else
  plot="; gnuplot is not installed, so the plot was skipped (apt-get install gnuplot-nox draws it)"
fi
echo "Benchmarks took $(($(date +%s) - start)) s; the tables are in $out/results.md$plot."
