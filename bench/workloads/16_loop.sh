# a counting loop of 1e5 rounds
echo 'i=0; while [ "$i" -lt 100000 ]; do i=$((i + 1)); done'
