#!/usr/bin/env bash
# ./suite itself, in a temporary copy of the tree: which presets it builds
# and when, that a build that works stays quiet and one that fails is shown,
# that every argument reaches the command, and that a read-only checkout is
# told in one line. cmake and the built programs are stand-ins that record
# how they were called, so that each case takes a fraction of a second.
#
# usage: test_suite_script.sh <source folder> <case>
set -euo pipefail

source_dir="$1"
case_name="$2"

work="$(mktemp -d "${TMPDIR:-/tmp}/suite-script-test.XXXXXX")"
trap 'chmod -R u+w "$work" 2>/dev/null || true; rm -rf "$work"' EXIT
chmod 755 "$work"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_eq() {  # expect_eq <what> <actual> <expected>
  if [[ "$2" != "$3" ]]; then fail "$1: got [$2], expected [$3]"; fi
}

# The tree without its build folders and results.
tree="$work/tree"
mkdir "$tree"
(cd "$source_dir" && tar --exclude=./build --exclude=./results --exclude=./.git -cf - .) | tar -xf - -C "$tree"

# A cmake that appends its arguments to calls.log, prints what a real build
# prints, and fails a --build when FAIL_BUILD is set.
stubs="$work/stubs"
mkdir "$stubs"
cat >"$stubs/cmake" <<'EOF'
#!/usr/bin/env bash
echo "$*" >>"$SUITE_TEST_LOG/calls.log"
for i in $(seq 1 40); do echo "[ $((i * 2))%] Built target part$i"; done
if [[ "$1" == --build && -n "${FAIL_BUILD:-}" ]]; then
  echo "stub.cpp:1:1: error: the build broke here" >&2
  exit 1
fi
if [[ "$1" == --preset ]]; then mkdir -p "build/$2/bin" && touch "build/$2/CMakeCache.txt"; fi
EOF
chmod 755 "$stubs/cmake"
export PATH="$stubs:$PATH"
export SUITE_TEST_LOG="$work"
: >"$work/calls.log"
chmod 666 "$work/calls.log"

# A configured build folder whose programs are stand-ins: each prints its
# folder and its arguments, and the runner ends with a usage error when
# given --bogus.
configured() {
  local preset="$1"
  mkdir -p "$tree/build/$preset/bin"
  touch "$tree/build/$preset/CMakeCache.txt"
  for program in suite-runner suite-bench; do
    cat >"$tree/build/$preset/bin/$program" <<EOF
#!/usr/bin/env bash
echo "$preset/$program \$*"
for a in "\$@"; do
  if [[ "\$a" == --bogus ]]; then echo "$program: unknown option '--bogus'" >&2; exit 2; fi
done
EOF
    chmod 755 "$tree/build/$preset/bin/$program"
  done
}

# run_suite <args>...: sets out, err, status. A command in `prefix` (words
# split on blanks) runs the script, e.g. prefix="setpriv ..." run_suite build.
run_suite() {
  status=0
  # shellcheck disable=SC2086  # the prefix is meant to split into words
  (cd "$work" && ${prefix:-} "$tree/suite" "$@" >"$work/out" 2>"$work/err") || status=$?
  out="$(cat "$work/out")"
  err="$(cat "$work/err")"
}

calls() { cat "$work/calls.log"; }

jobs="$(nproc 2>/dev/null || echo 2)"

case "$case_name" in
  QuietBuild)
    # A usage error of the runner is all that shows; the build said nothing.
    configured release
    run_suite run --bogus
    expect_eq "status" "$status" 2
    expect_eq "standard error" "$err" "suite-runner: unknown option '--bogus'"
    expect_eq "standard output" "$out" "release/suite-runner run --bogus"
    expect_eq "cmake calls" "$(calls)" "--build --preset release -j $jobs"
    ;;
  FailedBuildIsShown)
    # The whole build output, then one line naming what failed; the runner
    # does not start.
    configured release
    FAIL_BUILD=1 run_suite run
    expect_eq "status" "$status" 1
    expect_eq "standard output" "$out" ""
    grep -qx "stub.cpp:1:1: error: the build broke here" <<<"$err" || fail "the compiler's error is not shown: $err"
    expect_eq "build lines shown" "$(grep -c 'Built target' <<<"$err")" 40
    expect_eq "last line" "$(tail -n 1 <<<"$err")" "suite: 'cmake --build --preset release -j $jobs' failed (status 1)"
    ;;
  FirstBuildConfigures)
    # No build folder yet: one line says what happens, then the preset is
    # configured and built.
    run_suite build
    expect_eq "status" "$status" 0
    expect_eq "standard output" "$out" ""
    expect_eq "standard error" "$err" \
      "suite: configuring and building release in build/release (the first time takes a few minutes)"
    expect_eq "cmake calls" "$(calls)" "--preset release
--build --preset release -j $jobs"
    ;;
  LlvmRuntimeBuildsTheClangPreset)
    # --runtime naming llvm builds the clang preset as well; every argument
    # reaches the runner, which comes from the release build.
    configured release
    configured clang
    run_suite sweep quadrature --runtime gomp,llvm --teams 1,2
    expect_eq "status" "$status" 0
    expect_eq "standard output" "$out" "release/suite-runner sweep quadrature --runtime gomp,llvm --teams 1,2"
    expect_eq "cmake calls" "$(calls)" "--build --preset release -j $jobs
--build --preset clang -j $jobs"
    : >"$work/calls.log"
    run_suite run --runtime=llvm
    expect_eq "runner arguments" "$out" "release/suite-runner run --runtime=llvm"
    expect_eq "cmake calls" "$(calls)" "--build --preset release -j $jobs
--build --preset clang -j $jobs"
    : >"$work/calls.log"
    run_suite run --runtime gomp
    expect_eq "cmake calls" "$(calls)" "--build --preset release -j $jobs"
    ;;
  BenchPerRuntime)
    # Each runtime's own benchmark program, in the order named, without the
    # --runtime option it does not know.
    configured release
    configured clang
    run_suite bench --runtime llvm,gomp --benchmark_filter=quad
    expect_eq "status" "$status" 0
    expect_eq "standard output" "$out" "== runtime llvm
clang/suite-bench --benchmark_filter=quad
== runtime gomp
release/suite-bench --benchmark_filter=quad"
    run_suite bench --benchmark_filter=quad
    expect_eq "default runtime" "$out" "release/suite-bench --benchmark_filter=quad"
    run_suite bench --runtime=icc
    expect_eq "unknown runtime status" "$status" 2
    expect_eq "unknown runtime" "$err" "suite: unknown runtime 'icc' (gomp or llvm)"
    ;;
  ClangMissingIsToldInOneLine)
    # No working clang++: as root the script tries apt-get (a stand-in here),
    # then, as any user, says in one line how to install; the clang preset is
    # not configured and the runner does not start.
    configured release
    printf '#!/usr/bin/env bash\necho "clang++: error: no such runtime" >&2\nexit 1\n' >"$stubs/clang++"
    printf '#!/usr/bin/env bash\necho "apt-get $*" >>"$SUITE_TEST_LOG/calls.log"\n' >"$stubs/apt-get"
    chmod 755 "$stubs/clang++" "$stubs/apt-get"
    run_suite run --runtime gomp,llvm
    expect_eq "status" "$status" 1
    expect_eq "standard output" "$out" ""
    how="suite: the llvm runtime needs clang++ and LLVM's OpenMP runtime: install them with 'sudo apt-get install clang libomp-dev'"
    if [[ $(id -u) -eq 0 ]]; then
      expect_eq "standard error" "$err" "suite: installing clang and libomp-dev (LLVM's OpenMP runtime)
$how"
      expect_eq "calls" "$(calls)" "--build --preset release -j $jobs
apt-get update -qq
apt-get install -y -qq clang libomp-dev"
    else
      expect_eq "standard error" "$err" "$how"
      expect_eq "calls" "$(calls)" "--build --preset release -j $jobs"
    fi
    ;;
  ReadOnlyCheckout)
    # The checkout cannot be written: one line says so, nothing is built.
    chmod -R a-w "$tree"
    if [[ $(id -u) -eq 0 ]]; then
      # Permissions do not bind root: run as an unprivileged user.
      command -v setpriv >/dev/null || { echo "setpriv is needed to test this as root" >&2; exit 1; }
      prefix="setpriv --reuid=65534 --regid=65534 --clear-groups" run_suite build
    else
      run_suite build
    fi
    expect_eq "status" "$status" 1
    expect_eq "standard output" "$out" ""
    expect_eq "standard error" "$err" "suite: cannot build in $tree/build/release: the folder is not writable (a read-only checkout?); copy the suite to a writable place"
    expect_eq "cmake calls" "$(calls)" ""
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

if [[ $failures -gt 0 ]]; then exit 1; fi
echo "ok: $case_name"
