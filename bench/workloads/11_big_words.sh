# `: $big` x200 (1e5 words)
echo 'big=$(seq 100000)'
yes ': $big' | head -n 200
