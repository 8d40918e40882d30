# 1e4 `x=$(echo hi)`
yes 'x=$(echo hi)' | head -n 10000
