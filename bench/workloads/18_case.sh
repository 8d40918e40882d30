# 1e5 `case` over three patterns
echo 'i=0; while [ "$i" -lt 100000 ]; do'
echo '  case $i in *7) y=seven ;; 1*|2*) y=low ;; *) y=other ;; esac; i=$((i + 1))'
echo 'done'
