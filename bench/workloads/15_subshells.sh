# 2000 subshells `( : )`
yes '( : )' | head -n 2000
