# 1e6 `:` from a file
yes : | head -n 1000000
