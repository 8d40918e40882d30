# 1e5 function calls
echo 'f() { x=$1; }'
echo 'i=0; while [ "$i" -lt 100000 ]; do f "$i"; i=$((i + 1)); done'
