#!/usr/bin/env bash
# The quadratures' own arithmetic must not contain a fused multiply-add: a
# compiler that contracts a*b+c (clang does by default) would change their
# digits. Fused operations belong only where they are exact tools whose
# results are the very doubles the plain steps give, each with its proof, and
# only in the functions instantiated to use them:
#
#   - the iterated square roots (common/iterated_sqrt.hpp), correctly
#     rounded: in the functions instantiated for a schedule with the
#     iterated or mixed root (KernelSchedule{(SqrtMethod)2, ...} and 3), in
#     whole roots: an AVX2 root (functions of the namespaces ...avx2::) is
#     five vfmadd and three vfnmadd, an AVX-512 root (...avx512::) three
#     vfmadd and two vfnmadd. Every schedule of every entry of the schedule
#     table, and every root forced on it, is such a function.
#   - the strict sums' lane increments by fused multiply-add
#     (common/in_order_lanes.hpp): in the functions instantiated for them
#     (LaneIncrements 1), one vfmadd and one vfmsub per increment.
#   - sample-lcg's vector kernels (lcg_vector::avx2::blockSum,
#     lcg_vector::avx512::blockSum), in every instantiation, exactly:
#     - one point per vector of roots the kernel takes, fma(2^52 + v, scale,
#       -2^52 * scale), the plain product v * scale rounded once
#       (sampling/lcg_points.hpp, tested on all 2^32 values); each vector
#       of roots starts with one vsqrtpd at the kernel's width or, iterated,
#       one estimate (vrsqrtps on avx2, vrsqrt14pd on avx512);
#     - two per lane increment (the fused increments of in_order_lanes.hpp),
#       each of which also takes one smallest rounding error at the kernel's
#       width (a vminpd; the roots take no minimum);
#     - the fused operations of each iterated root (one per estimate), eight
#       on avx2, five on avx512.
#     The counts are taken from the same disassembly (sample_lcg_allows); the
#     compilers write the point as vfmsub or as vfmadd of a negated constant,
#     so only the totals are held. The instantiation for the root
#     instruction must show points, so that the rule is known to be applied.
#
# Every other function must have none: the relaxed kernels instantiated for
# the root instruction ({(SqrtMethod)1, ...}) share the term arithmetic of all the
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
  [[ "$fn" == *"{(SqrtMethod)2,"* || "$fn" == *"{(SqrtMethod)3,"* ]] && iterated=1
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
    *avx512::*) per_madd=3 per_nmadd=2 ;;
    *avx2::*) per_madd=5 per_nmadd=3 ;;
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

# For each sample-lcg kernel in a disassembly on standard input, the fused
# operations it may hold (see above): "<count>\t<function>" lines.
lcg_expected_by_function() {
  awk '/^[0-9a-f]+ <.*>:$/ { fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn)
                             width = ""; estimate = ""
                             if (fn ~ /lcg_vector::avx2::blockSum</) { width = "%ymm"; estimate = "vrsqrtps"; per_root = 8 }
                             if (fn ~ /lcg_vector::avx512::blockSum</) { width = "%zmm"; estimate = "vrsqrt14pd"; per_root = 5 }
                             if (width != "") { seen[fn] = 1; expected[fn] = 0 } }
       width != "" && /[ \t]vsqrtpd[ \t]/ && index($0, width) > 0 { expected[fn] += 1 }
       width != "" && $0 ~ ("[ \t]" estimate "[ \t]") { expected[fn] += 1 + per_root }
       width != "" && /[ \t]vminpd[ \t]/ && index($0, width) > 0 { expected[fn] += 2 }
       END { for (f in seen) printf "%d\t%s\n", expected[f], f }'
}

# Whether sample-lcg kernel $5 may hold $1 vfmadd, $2 vfmsub, $3 vfnmadd and
# $4 vfnmsub (lcg_expected, filled from the program's disassembly, gives how
# many); prints the reason when not.
sample_lcg_allows() {
  local total=$(( $1 + $2 + $3 + $4 )) fn="$5"
  if [[ -z "${lcg_expected[$fn]:-}" ]]; then
    echo "which is no sample-lcg vector kernel"
    return 1
  fi
  if (( $4 != 0 )); then
    echo "$4 of them vfnmsub, which none of its exact operations is"
    return 1
  fi
  if (( total != lcg_expected[$fn] )); then
    echo "not its points, lane increments and iterated roots ($total, where those are ${lcg_expected[$fn]})"
    return 1
  fi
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
  declare -A lcg_expected=()
  while IFS=$'\t' read -r expected fn; do
    [[ -n "$expected" ]] && lcg_expected["$fn"]="$expected"
  done < <(lcg_expected_by_function <<<"$code")
  for fn in "${!lcg_expected[@]}"; do
    if [[ "$fn" == *"{(SqrtMethod)1,"* ]] && ! fused_by_function <<<"$code" | grep -qF "$fn"; then
      echo "FAIL: $program: no point formed by a fused operation in $fn" >&2
      status=1
    fi
  done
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
  if [[ $(grep -c '{(SqrtMethod)1,' <<<"$code" || true) -eq 0 ]]; then
    echo "FAIL: $program: no kernel instantiated for the root instruction alone to check" >&2
    status=1
  fi
done
exit "$status"
