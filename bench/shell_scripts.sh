#!/usr/bin/env bash
# Whole kivsh processes against dash on the same generated scripts: each script is run by each
# shell in turn (kivsh, dash, kivsh, dash, ...), and the figure is the median of the pairwise
# ratios of their wall times, so that a drift of the machine's speed during the run cancels out.
#   bench/shell_scripts.sh KIVSH [RUNS]      (RUNS: pairs per script, 11 by default)
set -eu
kivsh=${1:?usage: bench/shell_scripts.sh KIVSH [RUNS]}
runs=${2:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name, target (at most this ratio), lines, the shells' options (- for none)
scripts=(
  "true 1.0 2000 -"
  "cd 0.7 200000 -"
  "variables 1.0 40000 -"
  "echo 1.2 20000 -"
  "counting 1.0 100000 -"
  "parse 1.0 10000 -n"
)
# Ten lines of functions, compound commands, expansions and comments, for parse's script.
mixed_block() {
  cat <<'EOF'
f() { local a=$1; echo "$a" > /dev/null; }
if [ -f /etc/passwd ]; then x=1; else x=2; fi
for i in a b c; do f "$i"; done
case $x in 1) y=one ;; 2|3) y=two ;; *) y=other ;; esac
while [ "$x" -lt 1 ]; do x=$((x + 1)); done
echo "${y:-none}" | cat > /dev/null
x=1; y="$x$x"; : $y
{ echo a; echo b; } 2>/dev/null
z=$(echo hi) && test -n "$z" || echo no
# a comment line
EOF
}
generate() { # name lines
  case $1 in
  true) yes /bin/true | head -n "$2" ;;
  cd) yes 'cd .' | head -n "$2" ;;
  variables) seq "$2" | sed 's/.*/x=&; y="$x$x"; : $y/' ;;
  echo) yes 'echo hi > /dev/null' | head -n "$2" ;;
  counting) echo "i=0; while [ \"\$i\" -lt $2 ]; do i=\$((i + 1)); done" ;;
  parse) for _ in $(seq $(($2 / 10))); do mixed_block; done ;;
  esac > "$work/$1.sh"
}

# Wall seconds of one run of SHELL on SCRIPT with OPTIONS (- for none), its output thrown away.
seconds() {
  local start end options=()
  [ "$3" = - ] || options=("$3")
  start=$(date +%s%N)
  "$1" "${options[@]}" "$2" > /dev/null 2>&1 < /dev/null
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 ))e-6"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

printf '| Script | Lines | kivsh s | dash s | kivsh / dash | Target |\n|---|---|---|---|---|---|\n'
for entry in "${scripts[@]}"; do
  read -r name target lines options <<< "$entry"
  generate "$name" "$lines"
  script="$work/$name.sh"
  seconds "$kivsh" "$script" "$options" > /dev/null # warm-up
  seconds dash "$script" "$options" > /dev/null
  : > "$work/a" && : > "$work/b" && : > "$work/ratio"
  for _ in $(seq "$runs"); do
    a=$(seconds "$kivsh" "$script" "$options")
    b=$(seconds dash "$script" "$options")
    echo "$a" >> "$work/a"
    echo "$b" >> "$work/b"
    awk -v a="$a" -v b="$b" 'BEGIN { print a / b }' >> "$work/ratio"
  done
  printf '| %s | %s | %.3f | %.3f | %.2f | at most %s |\n' "$name" "$lines" \
    "$(median < "$work/a")" "$(median < "$work/b")" "$(median < "$work/ratio")" "$target"
done
