# 2e4 `echo` to /dev/null
yes 'echo hi > /dev/null' | head -n 20000
