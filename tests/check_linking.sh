#!/bin/sh
# Checks how Echolog.so is linked: libc.so.6 is its only needed library, it exports kiv_module (a
# writable 80-byte object) and the list functions and nothing else, and it leaves the history
# functions for the shell's readline to provide. Its calls to its own list functions are direct.
set -eu
so=$1
status=0
fail() { echo "FAIL: $*"; status=1; }

needed=$(readelf -d "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ "$needed" = "libc.so.6" ] || fail "needed libraries: $needed"

exported=$(nm -D --defined-only "$so" | awk '{ print $3 }' | sort)
expected=$(sort <<'LIST'
kiv_module
list_back
list_begin
list_empty
list_end
list_front
list_head
list_init
list_max
list_min
list_insert
list_insert_ordered
list_next
list_pop_back
list_pop_front
list_prev
list_push_back
list_push_front
list_rbegin
list_remove
list_rend
list_reverse
list_size
list_sort
list_splice
list_tail
list_unique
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

plt_calls=$(objdump -d "$so" | grep -E 'call.*<list_[a-z_]*@plt>' || true)
[ -z "$plt_calls" ] || fail "calls between list functions go through the PLT:
$plt_calls"

[ $status -eq 0 ] && echo "Echolog.so is linked as it should be"
exit $status
