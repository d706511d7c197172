#!/usr/bin/env bash
# The quadratures must not contain a fused multiply-add: a compiler that
# contracts a*b+c (clang does by default) would change their digits. The one
# program that asks for fused multiply-adds must show them, so that the
# search is known to find them.
#
# usage: no_fused_multiply_add.sh <program that asks for them> <program>...
set -euo pipefail
fma='\bvf(n)?m(add|sub)[0-9]{3}[ps][ds]\b'
count() { objdump -d --no-show-raw-insn "$1" | grep -cE "$fma" || true; }

status=0
asks="$1"
shift
if [[ $(count "$asks") -eq 0 ]]; then
  echo "FAIL: no fused multiply-add found in $asks, which asks for them" >&2
  status=1
fi
for program in "$@"; do
  n="$(count "$program")"
  if [[ $n -ne 0 ]]; then
    echo "FAIL: $program contains $n fused multiply-adds:" >&2
    objdump -d --no-show-raw-insn -C "$program" |
      awk '/^[0-9a-f]+ <.*>:$/ { fn = $0 } /[ \t]vfn?m(add|sub)[0-9][0-9][0-9][ps][ds][ \t]/ { print fn; print }' |
      head -20 >&2
    status=1
  fi
done
exit "$status"
