#!/usr/bin/env bash
# Whole programs against the vectorised loop as a program: each quadrature
# program and sample-lcg runs alternately with quad-vectorised-loop, each as
# a fresh process under the same OMP_NUM_THREADS, the two taking turns at
# going first; wall times of whole runs (the start of the process and of its
# team included: cold), their medians, and the median of each pair's ratio.
#
# usage: bench/whole_programs.sh [--threads N] [--runs R] [BIN_DIR]
#   --threads N  the team (OMP_NUM_THREADS), 1 by default
#   --runs R     runs of each program and of the loop with it, 5 by default
#   BIN_DIR      where the programs are, build/release/bin by default
set -euo pipefail

threads=1
runs=5
bin="$(cd "$(dirname "$0")/.." && pwd)/build/release/bin"
while (( $# > 0 )); do
  case "$1" in
    --threads) threads="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    -*) echo "whole_programs.sh: unknown option $1" >&2; exit 2 ;;
    *) bin="$1"; shift ;;
  esac
done
if ! [[ "$threads" =~ ^[1-9][0-9]*$ && "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "whole_programs.sh: --threads and --runs take positive integers" >&2
  exit 2
fi
programs=(quad-blocks quad-chunked quad-blocks-fast quad-lanes sample-lcg)
for p in quad-vectorised-loop "${programs[@]}"; do
  [[ -x "$bin/$p" ]] || { echo "whole_programs.sh: no $bin/$p (build first)" >&2; exit 2; }
done

# Seconds of one run of program $1, its output discarded; a run that fails
# ends the script.
seconds_of() {
  local start end
  start=$(date +%s%N)
  OMP_NUM_THREADS="$threads" "$bin/$1" >/dev/null || { echo "whole_programs.sh: $1 failed" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(( end - start ))e-9"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

echo "Whole programs, OMP_NUM_THREADS=$threads, $runs runs each alternating with quad-vectorised-loop"
echo "($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), load average $(cut -d' ' -f1-3 /proc/loadavg)):"
printf '  %-18s %9s %9s %8s\n' program s "loop s" "x loop"
for p in "${programs[@]}"; do
  times=() loops=() ratios=()
  for (( r = 0; r < runs; ++r )); do
    if (( r % 2 == 0 )); then
      t=$(seconds_of "$p"); l=$(seconds_of quad-vectorised-loop)
    else
      l=$(seconds_of quad-vectorised-loop); t=$(seconds_of "$p")
    fi
    times+=("$t") loops+=("$l") ratios+=("$(awk -v t="$t" -v l="$l" 'BEGIN { print t / l }')")
  done
  printf '  %-18s %9.4f %9.4f %8.3f\n' "$p" "$(printf '%s\n' "${times[@]}" | median)" \
    "$(printf '%s\n' "${loops[@]}" | median)" "$(printf '%s\n' "${ratios[@]}" | median)"
done
