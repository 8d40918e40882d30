# 1e4 here-documents read by `read`
echo 'i=0; while [ "$i" -lt 10000 ]; do'
echo '  read -r line <<END'
echo 'line $i of the document'
echo 'END'
echo '  i=$((i + 1))'
echo 'done'
