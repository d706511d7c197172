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
#   - sample-lcg's kernels: their own rules go in sample_lcg_allows below.
#
# The same kernels instantiated for the root instruction (SqrtMethod 1) must
# have none, and so must everything else. The one program that asks for fused
# multiply-adds must show them, so that the search is known to find them.
#
# usage: no_fused_multiply_add.sh <program that asks for them> <program>...
set -euo pipefail

# Fused multiply-adds per function in a disassembly on standard input:
# "<count>\t<function>" lines.
fused_by_function() {
  awk '/^[0-9a-f]+ <.*>:$/ { fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn) }
         /[ \t]vfn?m(add|sub)[0-9][0-9][0-9][ps][ds][ \t]/ { n[fn]++ }
         END { for (f in n) printf "%d\t%s\n", n[f], f }'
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

# sample-lcg's exact fused operations: none are allowed yet.
sample_lcg_allows() {
  echo "which no rule allows"
  return 1
}

status=0
asks="$1"
shift
if [[ -z "$(objdump -d --no-show-raw-insn -C "$asks" | fused_by_function)" ]]; then
  echo "FAIL: no fused multiply-add found in $asks, which asks for them" >&2
  status=1
fi
for program in "$@"; do
  code="$(objdump -d --no-show-raw-insn -C "$program")"
  while IFS=$'\t' read -r n fn; do
    [[ -z "$n" ]] && continue
    iterated_reason="" lcg_reason=""
    iterated_reason="$(iterated_root_allows "$n" "$fn")" && continue
    lcg_reason="$(sample_lcg_allows "$n" "$fn")" && continue
    echo "FAIL: $program: $n fused multiply-adds in $fn, $iterated_reason; $lcg_reason" >&2
    status=1
  done < <(fused_by_function <<<"$code")
  # The check means something only where the kernels with the instruction's
  # root are there to be looked at.
  if [[ $(grep -c '<(SqrtMethod)1' <<<"$code" || true) -eq 0 ]]; then
    echo "FAIL: $program: no kernel instantiated for the root instruction to check" >&2
    status=1
  fi
done
exit "$status"
