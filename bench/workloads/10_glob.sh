# `echo *` x200 over 10,000 files
mkdir files && (cd files && seq -f "file%05g" 10000 | xargs touch)
echo 'cd files'
yes 'echo *' | head -n 200
