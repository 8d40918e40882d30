# 4e5 variable lines
seq 400000 | sed 's/.*/x=&; y="$x$x"; : $y/'
