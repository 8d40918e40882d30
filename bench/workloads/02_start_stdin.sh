# Start-up: `echo exit |`, 200 starts
# how: pipe
# starts: 200
echo exit
