# 1e4 `x=$(/bin/echo hi)`
yes 'x=$(/bin/echo hi)' | head -n 10000
