#!/usr/bin/env bash
# The quadratures' own arithmetic must not contain a fused multiply-add: a
# compiler that contracts a*b+c (clang does by default) would change their
# digits. Fused operations belong only where they are exact tools whose
# results are the very doubles the plain steps give, each with its proof:
#
#   - the iterated square roots (common/iterated_sqrt.hpp), correctly
#     rounded: they may appear only in the functions instantiated for the
#     iterated or mixed root (SqrtMethod 2 and 3), in whole roots: eight
#     fused operations per AVX2 root (functions named ...Avx2...), five per
#     AVX-512 root (...Avx512...).
#   - sample-lcg's vector kernels (lcgBlockSumAvx2, lcgBlockSumAvx512), in
#     every instantiation:
#     - each point, fma(2^52 + v, scale, -2^52 * scale), the plain product
#       v * scale rounded once (sampling/lcg_points.hpp, tested on all 2^32
#       values): one for each vector of roots the kernel takes, each of
#       which starts with one vsqrtpd at the kernel's width or, iterated,
#       one estimate (vrsqrtps in lcgBlockSumAvx2, vrsqrt14pd in
#       lcgBlockSumAvx512);
#     - the in-order lanes' fused increments (common/in_order_lanes.hpp), two
#       for each vector of terms fed to the lanes, each of which also takes
#       one smallest rounding error at the kernel's width (vminpd on ymm in
#       lcgBlockSumAvx2, on zmm in lcgBlockSumAvx512; the roots take no
#       minimum).
#     Programs given after --points are checked so: their kernels must hold
#     such points, and the rules for the roots apply to what is left once
#     those are taken away.
#
# The same kernels instantiated for the root instruction (SqrtMethod 1) must
# have none (beyond sample-lcg's points and increments), and so must
# everything else. The one program that asks for fused multiply-adds must
# show them, so that the search is known to find them.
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
# sample-lcg kernel, one for each vector of roots it takes and two for each
# lane increment; a count below zero is given as -1.
fused_beyond_points() {
  awk '/^[0-9a-f]+ <.*>:$/ { fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn)
                             width = ""; estimate = ""
                             if (fn ~ /lcgBlockSumAvx2</) { width = "%ymm"; estimate = "vrsqrtps" }
                             if (fn ~ /lcgBlockSumAvx512</) { width = "%zmm"; estimate = "vrsqrt14pd" } }
         /[ \t]vfn?m(add|sub)[0-9][0-9][0-9][ps][ds][ \t]/ { n[fn]++ }
         width != "" && /[ \t]vsqrtpd[ \t]/ && index($0, width) > 0 { n[fn]-- }
         width != "" && $0 ~ ("[ \t]" estimate "[ \t]") { n[fn]-- }
         width != "" && /[ \t]vminpd[ \t]/ && index($0, width) > 0 { n[fn] -= 2 }
         END { for (f in n) if (n[f] != 0) printf "%d\t%s\n", n[f] < 0 ? -1 : n[f], f }'
}

# Whether function $2 may hold $1 fused operations as whole iterated roots;
# prints the reason when not.
iterated_root_allows() {
  local n="$1" fn="$2" per_root
  if [[ "$fn" != *"<(SqrtMethod)2"* && "$fn" != *"<(SqrtMethod)3"* ]]; then
    echo "which takes no iterated root"
    return 1
  fi
  case "$fn" in
    *Avx512*) per_root=5 ;;
    *Avx2*) per_root=8 ;;
    *)
      echo "which is of no vector path with an iterated root"
      return 1
      ;;
  esac
  if (( n % per_root != 0 )); then
    echo "not whole iterated roots of $per_root"
    return 1
  fi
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
    if ! grep -q 'lcgBlockSumAvx2<(SqrtMethod)1' <<<"$fused"; then
      echo "FAIL: $program: no point formed by a fused operation in its vector kernels" >&2
      status=1
    fi
    fused="$(fused_beyond_points <<<"$code")"
  fi
  while IFS=$'\t' read -r n fn; do
    [[ -z "$n" ]] && continue
    reason="$(iterated_root_allows "$n" "$fn")" && continue
    echo "FAIL: $program: $n fused multiply-adds in $fn, $reason" >&2
    status=1
  done <<<"$fused"
  # The check means something only where the kernels with the instruction's
  # root are there to be looked at.
  if [[ $(grep -c '<(SqrtMethod)1' <<<"$code" || true) -eq 0 ]]; then
    echo "FAIL: $program: no kernel instantiated for the root instruction to check" >&2
    status=1
  fi
done
exit "$status"
