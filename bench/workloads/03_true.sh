# 2000 `/bin/true`
yes /bin/true | head -n 2000
