#!/usr/bin/env bash
# The quadratures' own arithmetic must not contain a fused multiply-add: a
# compiler that contracts a*b+c (clang does by default) would change their
# digits. The one place where fused operations belong is the square root on
# the FMA units (common/iterated_sqrt.hpp), whose eight fused operations per
# group of four roots give the correctly rounded root: they may appear only in
# the kernels instantiated for the iterated or mixed root (SqrtMethod 2 and
# 3), in multiples of eight. The same kernels instantiated for the root
# instruction (SqrtMethod 1) must have none, and so must everything else.
# The one program that asks for fused multiply-adds must show them, so that
# the search is known to find them.
#
# sample-lcg's vector kernels (lcgBlockSumAvx2, lcgBlockSumAvx512) also fuse
# where the fused operation is proven to give the plain steps' double:
# - each point, fma(2^52 + v, scale, -2^52 * scale), the plain product
#   v * scale rounded once (sampling/lcg_points.hpp, tested on all 2^32
#   values): one for each vector of values turned into the doubles 2^52 + v
#   (vpunpckldq, vpunpckhdq, vpmovzxdq);
# - the in-order lanes' fused increments (common/in_order_lanes.hpp), two for
#   each vector of terms fed to the lanes, each of which also takes one
#   smallest rounding error at the kernel's width (vminpd on ymm in
#   lcgBlockSumAvx2, on zmm in lcgBlockSumAvx512; the roots take no minimum).
# Programs given after --points are checked so: their kernels must hold such
# points, and the rules above apply to what is left once those are taken
# away (nothing in the instantiation for the root instruction).
#
# usage: no_fused_multiply_add.sh <program that asks for them> <program>... [--points <program>...]
set -euo pipefail

# Fused multiply-adds per function in a disassembly on standard input:
# "<count>\t<function>" lines.
fused_by_function() {
  awk '/^[0-9a-f]+ <.*>:$/ { fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn) }
         /[ \t]vfn?m(add|sub)[0-9][0-9][0-9][ps][ds][ \t]/ { n[fn]++ }
         END { for (f in n) printf "%d\t%s\n", n[f], f }'
}

# fused_by_function's lines for a disassembly on standard input, less, in a
# sample-lcg kernel, one for each vector of values it turns into 2^52 + v and
# two for each lane increment; a count below zero is given as -1.
fused_beyond_points() {
  awk '/^[0-9a-f]+ <.*>:$/ { fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn)
                             width = fn ~ /lcgBlockSumAvx2</ ? "%ymm" : (fn ~ /lcgBlockSumAvx512</ ? "%zmm" : "") }
         /[ \t]vfn?m(add|sub)[0-9][0-9][0-9][ps][ds][ \t]/ { n[fn]++ }
         width != "" && /[ \t](vpunpck[lh]dq|vpmovzxdq)[ \t]/ { n[fn]-- }
         width != "" && /[ \t]vminpd[ \t]/ && index($0, width) > 0 { n[fn] -= 2 }
         END { for (f in n) if (n[f] != 0) printf "%d\t%s\n", n[f] < 0 ? -1 : n[f], f }'
}

status=0
asks="$1"
shift
programs=()
declare -A points=()
while (( $# > 0 )); do
  if [[ "$1" == --points ]]; then
    shift
    for program in "$@"; do points["$program"]=1; programs+=("$program"); done
    break
  fi
  programs+=("$1")
  shift
done
if [[ -z "$(objdump -d --no-show-raw-insn -C "$asks" | fused_by_function)" ]]; then
  echo "FAIL: no fused multiply-add found in $asks, which asks for them" >&2
  status=1
fi
for program in "${programs[@]}"; do
  code="$(objdump -d --no-show-raw-insn -C "$program")"
  fused="$(fused_by_function <<<"$code")"
  if [[ -n "${points[$program]:-}" ]]; then
    if ! grep -q 'lcgBlockSumAvx2<(SqrtMethod)1>' <<<"$fused"; then
      echo "FAIL: $program: no point formed by a fused operation in its vector kernels" >&2
      status=1
    fi
    fused="$(fused_beyond_points <<<"$code")"
  fi
  while IFS=$'\t' read -r n fn; do
    [[ -z "$n" ]] && continue
    if [[ "$fn" != *"<(SqrtMethod)2>"* && "$fn" != *"<(SqrtMethod)3>"* ]]; then
      echo "FAIL: $program: $n fused multiply-adds in $fn, which takes no iterated root" >&2
      status=1
    elif (( n % 8 != 0 )); then
      echo "FAIL: $program: $n fused multiply-adds in $fn, not whole iterated roots of eight" >&2
      status=1
    fi
  done <<<"$fused"
  # The check means something only where the kernels with the instruction's
  # root are there to be looked at.
  if [[ $(grep -c '<(SqrtMethod)1>' <<<"$code" || true) -eq 0 ]]; then
    echo "FAIL: $program: no kernel instantiated for the root instruction to check" >&2
    status=1
  fi
done
exit "$status"
