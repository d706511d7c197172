#!/usr/bin/env bash
# The quadratures' own arithmetic must not contain a fused multiply-add: a
# compiler that contracts a*b+c (clang does by default) would change their
# digits. Fused operations belong only where they are exact tools whose
# results are the very doubles the plain steps give, each with its proof, and
# only in the functions instantiated to use them:
#
#   - the iterated square roots (common/iterated_sqrt.hpp), correctly
#     rounded: in the functions instantiated for the iterated or mixed root
#     (SqrtMethod 2 and 3), in whole roots: an AVX2 root (functions named
#     ...Avx2...) is five vfmadd and three vfnmadd, an AVX-512 root
#     (...Avx512...) three vfmadd and two vfnmadd.
#   - the strict sums' lane increments by fused multiply-add
#     (common/in_order_lanes.hpp): in the functions instantiated for them
#     (LaneIncrements 1), one vfmadd and one vfmsub per increment.
#   - sample-lcg's kernels: their own rules go in sample_lcg_allows below.
#
# Every other function must have none: the relaxed kernels instantiated for
# the root instruction (SqrtMethod 1) share the term arithmetic of all the
# others, and must show none. A contraction of 1 - x * x (a vfnmadd) or of a
# sum into the lanes changes these counts. The one program that asks for
# fused multiply-adds must show them, so that the search is known to find
# them.
#
# usage: no_fused_multiply_add.sh <program that asks for them> <program>...
set -euo pipefail

# Fused operations per function in a disassembly on standard input, by kind:
# "<vfmadd> <vfmsub> <vfnmadd> <vfnmsub>\t<function>" lines.
fused_by_function() {
  awk '/^[0-9a-f]+ <.*>:$/ { fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn) }
       /[ \t]vf(n?)m(add|sub)[0-9][0-9][0-9][ps][ds][ \t]/ {
         kind = $0; sub(/^.*[ \t]vf/, "", kind); sub(/[0-9].*$/, "", kind); seen[fn] = 1; n[fn, kind]++ }
       END { for (f in seen) printf "%d %d %d %d\t%s\n", n[f, "madd"], n[f, "msub"], n[f, "nmadd"], n[f, "nmsub"], f }'
}

# Whether function $5 may hold $1 vfmadd, $2 vfmsub, $3 vfnmadd and $4
# vfnmsub as whole iterated roots and fused lane increments; prints the
# reason when not.
quadrature_allows() {
  local madd="$1" msub="$2" nmadd="$3" nmsub="$4" fn="$5" root_madd root_nmadd roots
  local increments=0 iterated=0
  [[ "$fn" == *"LaneIncrements)1>"* ]] && increments=1
  [[ "$fn" == *"<(SqrtMethod)2"* || "$fn" == *"<(SqrtMethod)3"* ]] && iterated=1
  if (( increments == 0 && iterated == 0 )); then
    echo "which takes neither an iterated root nor fused lane increments"
    return 1
  fi
  if (( nmsub != 0 )); then
    echo "$nmsub of them vfnmsub, which neither uses"
    return 1
  fi
  if (( increments == 0 && msub != 0 )); then
    echo "$msub of them vfmsub, without fused lane increments"
    return 1
  fi
  root_madd=$(( madd - msub ))  # each increment is one vfmadd and one vfmsub
  root_nmadd="$nmadd"
  case "$fn" in
    *Avx512*) per_madd=3 per_nmadd=2 ;;
    *Avx2*) per_madd=5 per_nmadd=3 ;;
    *)
      echo "which is of no vector path with an iterated root"
      return 1
      ;;
  esac
  if (( root_nmadd % per_nmadd != 0 )); then
    echo "not whole iterated roots ($root_nmadd vfnmadd, $per_nmadd per root)"
    return 1
  fi
  roots=$(( root_nmadd / per_nmadd ))
  if (( root_madd != roots * per_madd )); then
    echo "not whole iterated roots and increments ($root_madd vfmadd besides $msub increments, $roots roots)"
    return 1
  fi
  if (( iterated == 0 && roots != 0 )); then
    echo "$roots iterated roots in a kernel for the root instruction"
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
  while IFS=$'\t' read -r counts fn; do
    [[ -z "$counts" ]] && continue
    read -r madd msub nmadd nmsub <<<"$counts"
    quadrature_reason="" lcg_reason=""
    quadrature_reason="$(quadrature_allows "$madd" "$msub" "$nmadd" "$nmsub" "$fn")" && continue
    lcg_reason="$(sample_lcg_allows "$madd" "$msub" "$nmadd" "$nmsub" "$fn")" && continue
    echo "FAIL: $program: fused operations ($madd vfmadd, $msub vfmsub, $nmadd vfnmadd, $nmsub vfnmsub) in $fn," \
      "$quadrature_reason; $lcg_reason" >&2
    status=1
  done < <(fused_by_function <<<"$code")
  # The check means something only where kernels without fused operations
  # of their own are there to be looked at.
  if [[ $(grep -c '<(SqrtMethod)1>' <<<"$code" || true) -eq 0 ]]; then
    echo "FAIL: $program: no kernel instantiated for the root instruction alone to check" >&2
    status=1
  fi
done
exit "$status"
