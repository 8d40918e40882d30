# 2e5 `cd .`
yes 'cd .' | head -n 200000
