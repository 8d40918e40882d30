# 1e6 comment lines
yes '# a comment line' | head -n 1000000
