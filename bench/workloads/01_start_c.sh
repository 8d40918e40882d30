# Start-up: `-c :`, 200 starts
# how: -c
# starts: 200
echo :
