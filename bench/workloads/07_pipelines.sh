# 2000 two-stage pipelines
yes 'echo hi | /bin/cat' | head -n 2000
