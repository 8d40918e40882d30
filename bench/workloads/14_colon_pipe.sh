# 1e6 `:` from a pipe
# how: pipe
yes : | head -n 1000000
