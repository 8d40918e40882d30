#!/bin/sh
# Checks how Echolog.so is linked: libc.so.6 is its only needed library, it exports kiv_module (a
# writable 80-byte object) and the list functions and nothing else, and it leaves the history
# functions for the shell's readline to provide.
set -eu
so=$1
status=0
fail() { echo "FAIL: $*"; status=1; }

needed=$(readelf -d "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ "$needed" = "libc.so.6" ] || fail "needed libraries: $needed"

exported=$(nm -D --defined-only "$so" | awk '{ print $3 }' | sort)
expected=$(sort <<'LIST'
kiv_module
list_begin
list_empty
list_end
list_head
list_init
list_next
list_prev
list_rbegin
list_rend
list_size
list_tail
LIST
)
[ "$exported" = "$expected" ] || fail "exported symbols differ:
$(printf '%s\n' "$expected" > expected.$$; printf '%s\n' "$exported" | diff expected.$$ - || true; rm -f expected.$$)"

readelf --dyn-syms -W "$so" | awk '$8 == "kiv_module" { print $3, $4 }' | grep -qx '80 OBJECT' ||
  fail "kiv_module is not an 80-byte object"
nm -D "$so" | grep -qx '[0-9a-f]* D kiv_module' || fail "kiv_module is not writable data"

undefined=$(nm -D --undefined-only "$so" | awk '{ print $2 }')
for function in using_history add_history history_list history_get_history_state; do
  printf '%s\n' "$undefined" | grep -qx "$function" || fail "$function is not left undefined"
done

[ $status -eq 0 ] && echo "Echolog.so is linked as it should be"
exit $status
