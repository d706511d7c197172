#!/usr/bin/env bash
# ./suite itself, in a temporary copy of the tree: which presets it builds
# and when, that a build that works stays quiet and one that fails is shown,
# that every argument reaches the command, that the commands it starts work
# in the caller's folder, that builds take turns, and that what a build
# lacks (a writable checkout, a package, a library) is told in one line.
# cmake, ctest, apt-get, the compiler's header check and the built programs
# are stand-ins that record how they were called, so that each case takes a
# fraction of a second; one case configures the tree with the real cmake.
#
# usage: test_suite_script.sh <source folder> <case> [<cmake>]
set -euo pipefail
# The caller's OpenMP settings reach no case unless it sets them itself.
unset "${!OMP_@}" "${!GOMP_@}" "${!KMP_@}"

source_dir="$1"
case_name="$2"
real_cmake="${3:-cmake}"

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
# prints, and fails a --build when FAIL_BUILD is set. A --build waits while
# the file named by HOLD_BUILD is missing and, interrupted, ends as make's
# build does under cmake: a page of make's lines and status 130. Its configure
# (--preset) fails at once while another one is under way, waits as long as
# the file named by HOLD_CONFIGURE is missing, and leaves build/<preset>/
# CMakeCache.txt: a copy of cache-<preset> when that file exists (what the
# configure finds), else the cache as it was.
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
if [[ "$1" == --build && -n "${HOLD_BUILD:-}" ]]; then
  exec {hold}<> <(:)
  trap 'for i in $(seq 1 80); do echo "gmake[2]: *** [part$i] Interrupt" >&2; done; exit 130' INT
  touch "$SUITE_TEST_LOG/building"
  while [[ ! -e "$HOLD_BUILD" ]]; do read -r -t 0.05 -u "$hold" || true; done
fi
if [[ "$1" == --preset ]]; then
  if [[ -e "$SUITE_TEST_LOG/configuring" ]]; then
    echo "CMake Error: another cmake is configuring build/$2" >&2
    exit 1
  fi
  if [[ -n "${HOLD_CONFIGURE:-}" ]]; then
    # The wait forks nothing: a Ctrl-C that meets bash between a fork and
    # the child's exec can leave it waiting for ever. The builtin read times
    # out on a pipe that never gets data.
    exec {hold}<> <(:)
    touch "$SUITE_TEST_LOG/configuring"
    while [[ ! -e "$HOLD_CONFIGURE" ]]; do read -r -t 0.05 -u "$hold" || true; done
  else
    touch "$SUITE_TEST_LOG/configuring"
  fi
  mkdir -p "build/$2/bin"
  if [[ -f "$SUITE_TEST_LOG/cache-$2" ]]; then
    cp "$SUITE_TEST_LOG/cache-$2" "build/$2/CMakeCache.txt"
  else
    touch "build/$2/CMakeCache.txt"
  fi
  rm -f "$SUITE_TEST_LOG/configuring"
fi
EOF
# ctest only records its call.
cat >"$stubs/ctest" <<'EOF'
#!/usr/bin/env bash
echo "ctest $*" >>"$SUITE_TEST_LOG/calls.log"
EOF
# The compiler, as ./suite asks it whether a header is there: the headers
# listed in missing-headers are not.
cat >"$stubs/c++" <<'EOF'
#!/usr/bin/env bash
header="$(sed -n 's/^#include <\(.*\)>$/\1/p')"
if grep -qxF -- "$header" "$SUITE_TEST_LOG/missing-headers"; then
  echo "<stdin>:1:10: fatal error: $header: No such file or directory" >&2
  exit 1
fi
EOF
# apt-get records its call; an install brings every missing header, and
# ninja when it installs ninja-build, unless the file apt-fails exists.
cat >"$stubs/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$SUITE_TEST_LOG/calls.log"
if [[ "$1" == install ]]; then
  if [[ -e "$SUITE_TEST_LOG/apt-fails" ]]; then exit 100; fi
  : >"$SUITE_TEST_LOG/missing-headers"
  if [[ " $* " == *" ninja-build "* ]]; then
    printf '#!/usr/bin/env bash\n' >"$SUITE_TEST_LOG/stubs/ninja"
    chmod 755 "$SUITE_TEST_LOG/stubs/ninja"
  fi
fi
EOF
chmod 755 "$stubs/cmake" "$stubs/ctest" "$stubs/c++" "$stubs/apt-get"
original_path="$PATH"
export PATH="$stubs:$PATH"
export SUITE_TEST_LOG="$work"
unset CXX
: >"$work/calls.log"
: >"$work/missing-headers"
chmod 666 "$work/calls.log" "$work/missing-headers"

# A configured build folder whose programs are stand-ins: each prints its
# folder and its arguments, and the runner ends with a usage error when
# given --bogus. Like the real ones, a sweep writes sweep.csv into its --out
# folder (results by default) and the bench its --benchmark_out file, both
# relative to the folder they are started in.
configured() {
  local preset="$1"
  mkdir -p "$tree/build/$preset/bin"
  touch "$tree/build/$preset/CMakeCache.txt"
  for program in suite-runner suite-bench; do
    cat >"$tree/build/$preset/bin/$program" <<EOF
#!/usr/bin/env bash
echo "$preset/$program \$*"
out=results
previous=""
for a in "\$@"; do
  if [[ "\$a" == --bogus ]]; then echo "$program: unknown option '--bogus'" >&2; exit 2; fi
  if [[ "\$previous" == --out ]]; then out="\$a"; fi
  if [[ "\$a" == --benchmark_out=* ]]; then touch "\${a#--benchmark_out=}"; fi
  if [[ "\$a" == --construct_rows_out=* ]]; then echo "rows of $preset" >"\${a#--construct_rows_out=}"; fi
  previous="\$a"
done
if [[ "$program" == suite-runner && "\${1:-}" == sweep ]]; then mkdir -p "\$out" && touch "\$out/sweep.csv"; fi
EOF
    chmod 755 "$tree/build/$preset/bin/$program"
  done
}

# run_suite <args>...: sets out, err, status. The script `script` (the
# tree's suite unless set) runs in the folder `from` ($work unless set); a
# command in `prefix` (words split on blanks) runs it, e.g.
# prefix="setpriv ..." run_suite build.
run_suite() {
  status=0
  # shellcheck disable=SC2086  # the prefix is meant to split into words
  (cd "${from:-$work}" && ${prefix:-} "${script:-$tree/suite}" "$@" >"$work/out" 2>"$work/err") || status=$?
  out="$(cat "$work/out")"
  err="$(cat "$work/err")"
}

# wait_for <seconds> <command>...: polls until the command succeeds; fails
# when it has not succeeded within that time.
wait_for() {
  # A deadline in wall time, not a count of polls: on a loaded machine each
  # poll (a fork of sleep) can take far longer than its 50 ms.
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    if [[ $SECONDS -ge $deadline ]]; then return 1; fi
    sleep 0.05
  done
}

calls() { cat "$work/calls.log"; }

# The CPUs the script's builds and CTest use: those this process may use,
# whatever OMP_NUM_THREADS or OMP_THREAD_LIMIT say.
jobs="$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc 2>/dev/null || echo 2)"

# as_user <uid>: the uid the stand-in `id` gives the script.
as_user() { printf '#!/usr/bin/env bash\necho %s\n' "$1" >"$stubs/id"; chmod 755 "$stubs/id"; }

# runs_as_nobody <args>...: run_suite as an unprivileged user, for whom
# permissions hold (they do not bind root), with a TMPDIR it can write.
runs_as_nobody() {
  if [[ $(id -u) -eq 0 ]]; then
    command -v setpriv >/dev/null || { echo "setpriv is needed to test this as root" >&2; exit 1; }
    TMPDIR=/tmp prefix="setpriv --reuid=65534 --regid=65534 --clear-groups" run_suite "$@"
  else
    run_suite "$@"
  fi
}

# A folder of links to every program on PATH but ninja, for a PATH without it.
without_ninja() {
  local dir="$work/without-ninja" folder program
  mkdir -p "$dir"
  IFS=: read -r -a folders <<<"$PATH"
  for folder in "${folders[@]}"; do
    for program in "$folder"/*; do
      [[ -x "$program" && "${program##*/}" != ninja && ! -e "$dir/${program##*/}" ]] || continue
      ln -s "$program" "$dir/${program##*/}"
    done
  done
  echo "$dir"
}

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
    # explain is a command of the runner like sweep: both builds when it
    # names llvm, every argument passed on.
    : >"$work/calls.log"
    run_suite explain tally --runtime gomp,llvm --repeats 7
    expect_eq "status" "$status" 0
    expect_eq "explain's arguments" "$out" "release/suite-runner explain tally --runtime gomp,llvm --repeats 7"
    expect_eq "cmake calls" "$(calls)" "--build --preset release -j $jobs
--build --preset clang -j $jobs"
    run_suite help
    expect_eq "explain in the usage" "$(grep -c '^  explain ' <<<"$out")" 1
    ;;
  BenchPerRuntime)
    # Each runtime's own benchmark program, in the order named, without the
    # --runtime option it does not know.
    configured release
    configured clang
    # With two, each writes its construct rows to a file of its own, which
    # the first runtime's program then reads; the files go with the script.
    export TMPDIR="$work/tmp"
    mkdir -p "$TMPDIR"
    run_suite bench --runtime llvm,gomp --benchmark_filter=quad
    expect_eq "status" "$status" 0
    rows="$(sed -n 's/^clang\/suite-bench --benchmark_filter=quad --construct_rows_out=\(.*\)\/llvm$/\1/p' <<<"$out")"
    [[ "$rows" == "$TMPDIR"/suite-bench-rows.* ]] || fail "no rows file in TMPDIR: $out"
    expect_eq "standard output" "$out" "== runtime llvm
clang/suite-bench --benchmark_filter=quad --construct_rows_out=$rows/llvm
== runtime gomp
release/suite-bench --benchmark_filter=quad --construct_rows_out=$rows/gomp
clang/suite-bench --benchmark_filter=quad --compare_construct_rows llvm=$rows/llvm gomp=$rows/gomp"
    [[ ! -e "$rows" ]] || fail "the rows files are left behind in $rows"
    run_suite bench --benchmark_filter=quad
    expect_eq "default runtime" "$out" "release/suite-bench --benchmark_filter=quad"
    # A benchmark program that writes no rows (it failed) leaves nothing to
    # put side by side; its status is the script's.
    printf '#!/usr/bin/env bash\necho "clang/suite-bench $*"\nexit 1\n' >"$tree/build/clang/bin/suite-bench"
    run_suite bench --runtime gomp,llvm
    expect_eq "status of a failed run" "$status" 1
    expect_eq "one build's rows" "$(grep -c compare_construct_rows <<<"$out")" 0
    unset TMPDIR
    run_suite bench --runtime=icc
    expect_eq "unknown runtime status" "$status" 2
    expect_eq "unknown runtime" "$err" "suite: unknown runtime 'icc' (gomp or llvm)"
    ;;
  CompareGoesToTheRunner)
    # Every argument reaches the release build's runner, which runs in the
    # caller's folder, so that relative paths of sweep files are the caller's.
    configured release
    mkdir -p "$work/caller"
    # shellcheck disable=SC2016  # expanded by the stand-in when it runs
    printf '#!/usr/bin/env bash\necho "$(pwd) $*"\n' >"$tree/build/release/bin/suite-runner"
    from="$work/caller" run_suite compare old/sweep.json new.json --seed 3 --json
    expect_eq "status" "$status" 0
    expect_eq "standard output" "$out" "$work/caller compare old/sweep.json new.json --seed 3 --json"
    expect_eq "cmake calls" "$(calls)" "--build --preset release -j $jobs"
    run_suite help
    grep -q "^  compare OLD.json NEW.json" <<<"$out" || fail "the usage names no compare: $out"
    ;;
  ClangMissingIsToldInOneLine)
    # No working clang++: as root the script tries apt-get (a stand-in here),
    # then, as any user, says in one line how to install; the clang preset is
    # not configured and the runner does not start.
    configured release
    printf '#!/usr/bin/env bash\necho "clang++: error: no such runtime" >&2\nexit 1\n' >"$stubs/clang++"
    chmod 755 "$stubs/clang++"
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
    # The checkout cannot be written and holds no build: one line says so,
    # nothing is built, and the status is its own (4), not a failed check's.
    chmod -R a-w "$tree"
    for command in build run compare test; do
      : >"$work/calls.log"
      runs_as_nobody "$command"
      expect_eq "$command: status" "$status" 4
      expect_eq "$command: standard output" "$out" ""
      expect_eq "$command: standard error" "$err" "suite: cannot build in $tree/build/release: the folder is not writable (a read-only checkout?); copy the suite to a writable place"
      expect_eq "$command: cmake calls" "$(calls)" ""
    done
    ;;
  ReadOnlyBuiltCheckoutRuns)
    # A read-only checkout that was built: its programs run as they were
    # built, said in one line, and compare reads its files; nothing is built.
    configured release
    configured clang
    chmod -R a-w "$tree"
    note="suite: build/release cannot be written: using it as it was built, without rebuilding"
    runs_as_nobody run draw-ten
    expect_eq "run: status" "$status" 0
    expect_eq "run: standard output" "$out" "release/suite-runner run draw-ten"
    expect_eq "run: standard error" "$err" "$note"
    runs_as_nobody compare a.json b.json
    expect_eq "compare: status" "$status" 0
    expect_eq "compare: standard output" "$out" "release/suite-runner compare a.json b.json"
    runs_as_nobody run --runtime gomp,llvm
    expect_eq "both runtimes: standard error" "$err" "$note
suite: build/clang cannot be written: using it as it was built, without rebuilding"
    expect_eq "cmake calls" "$(calls)" ""
    runs_as_nobody test -R Tally
    expect_eq "test: status" "$status" 0
    expect_eq "test: calls" "$(calls)" "ctest --preset release -j $jobs -R Tally"
    ;;
  RelativePathsMeanTheCallersFolder)
    # The build runs in the checkout, wherever the script is started from;
    # the runner and the bench run in the caller's folder, so that their
    # relative paths (--out rel, the default results, --benchmark_out=b.json)
    # land there and never in the checkout. The folder's name has a blank.
    user="$work/the user's folder"
    mkdir "$user"
    from="$user" run_suite build
    expect_eq "first build status" "$status" 0
    [[ -f "$tree/build/release/CMakeCache.txt" ]] || fail "the configure did not run in the checkout"
    [[ ! -e "$user/build" ]] || fail "the configure ran in the caller's folder"
    configured release
    from="$user" run_suite sweep --out rel
    expect_eq "sweep --out rel" "$out" "release/suite-runner sweep --out rel"
    from="$user" run_suite sweep
    expect_eq "sweep" "$out" "release/suite-runner sweep"
    from="$user" run_suite bench --benchmark_out=b.json
    expect_eq "bench" "$out" "release/suite-bench --benchmark_out=b.json"
    for file in rel/sweep.csv results/sweep.csv b.json; do
      [[ -f "$user/$file" ]] || fail "$file is not in the caller's folder"
      [[ ! -e "$tree/$file" ]] || fail "$file was written into the checkout"
    done
    ;;
  SymlinkedScriptFindsItsCheckout)
    # Started through a chain of links from another folder, the script
    # builds and runs the checkout the links lead to.
    configured release
    mkdir "$work/bin"
    ln -s "$tree/suite" "$work/bin/suite-link"
    ln -s suite-link "$work/bin/suite"
    script="$work/bin/suite" run_suite run --quiet
    expect_eq "status" "$status" 0
    expect_eq "standard error" "$err" ""
    expect_eq "standard output" "$out" "release/suite-runner run --quiet"
    expect_eq "cmake calls" "$(calls)" "--build --preset release -j $jobs"
    [[ ! -e "$work/bin/build" ]] || fail "a build folder was made beside the link"
    ;;
  ConcurrentFirstBuildsTakeTurns)
    # Two commands on a fresh checkout: the second waits for the first one's
    # configure and build, says so, and then only builds.
    (cd "$work" && HOLD_CONFIGURE="$work/go" exec "$tree/suite" build >"$work/first.out" 2>"$work/first.err") &
    first=$!
    wait_for 20 test -e "$work/configuring" || fail "the first configure did not start"
    (cd "$work" && exec "$tree/suite" build >"$work/second.out" 2>"$work/second.err") &
    second=$!
    second_waits() { [[ -s "$work/second.err" ]] || ! kill -0 "$second" 2>/dev/null; }
    wait_for 20 second_waits || fail "the second command neither waited nor ended"
    touch "$work/go"
    first_status=0
    wait "$first" || first_status=$?
    second_status=0
    wait "$second" || second_status=$?
    expect_eq "first status" "$first_status" 0
    expect_eq "second status" "$second_status" 0
    expect_eq "first standard error" "$(cat "$work/first.err")" \
      "suite: configuring and building release in build/release (the first time takes a few minutes)"
    expect_eq "second standard error" "$(cat "$work/second.err")" \
      "suite: waiting for another ./suite in this checkout to finish building"
    expect_eq "cmake calls" "$(calls)" "--preset release
--build --preset release -j $jobs
--build --preset release -j $jobs"
    ;;
  InterruptedFirstBuildLeavesNoLog)
    # Ctrl-C during the first configure: the script ends by the interrupt,
    # and its build log does not stay behind in TMPDIR.
    mkdir "$work/tmp"
    set -m  # the command gets a process group of its own, as at a terminal
    (cd "$work" && TMPDIR="$work/tmp" HOLD_CONFIGURE="$work/never" exec "$tree/suite" build >"$work/out" 2>"$work/err") &
    pid=$!
    set +m
    wait_for 20 test -e "$work/configuring" || fail "the configure did not start"
    [[ -n "$(ls -A "$work/tmp")" ]] || fail "no build log was made, so this case shows nothing"
    kill -INT -- "-$pid"
    status=0
    wait "$pid" || status=$?
    expect_eq "status" "$status" 130
    expect_eq "files left in TMPDIR" "$(ls -A "$work/tmp")" ""
    expect_eq "standard error" "$(cat "$work/err")" \
      "suite: configuring and building release in build/release (the first time takes a few minutes)
suite: interrupted: the build stopped; the next command goes on with it"
    ;;
  InterruptedBuildSaysSoInOneLine)
    # Ctrl-C during a build that cmake ends with status 130 after make's
    # lines about the interrupt: one line says what happened, the log stays
    # unshown and is removed, and the script ends by the interrupt.
    configured release
    mkdir "$work/tmp"
    set -m
    (cd "$work" && TMPDIR="$work/tmp" HOLD_BUILD="$work/never" exec "$tree/suite" run >"$work/out" 2>"$work/err") &
    pid=$!
    set +m
    wait_for 20 test -e "$work/building" || fail "the build did not start"
    kill -INT -- "-$pid"
    # The stand-in's bash now and then loses an interrupt that meets its timed
    # read, on a loaded machine (1 run in 10); the stand-in alone is then
    # interrupted again, as make would be by a second Ctrl-C, so that the
    # script's handling is what the case shows.
    for _ in $(seq 1 20); do
      sleep 1
      pkill -INT -f "^bash $work/stubs/cmake --build" || break
    done
    status=0
    wait "$pid" || status=$?
    expect_eq "status" "$status" 130
    expect_eq "standard error" "$(cat "$work/err")" "suite: interrupted: the build stopped; the next command goes on with it"
    expect_eq "standard output" "$(cat "$work/out")" ""
    expect_eq "files left in TMPDIR" "$(ls -A "$work/tmp")" ""
    ;;
  MissingBuildPackagesAreInstalledOrNamed)
    # A package the build needs is missing. As another user, or when
    # apt-get fails, one line names it and nothing is built; as root it is
    # installed before the first configure. `id` is a stand-in for both.
    echo "nlohmann/json.hpp" >"$work/missing-headers"
    how="suite: the build needs nlohmann-json3-dev: install with 'sudo apt-get install nlohmann-json3-dev'"
    installing="suite: installing nlohmann-json3-dev, which the build needs"
    as_user 1000
    run_suite build
    expect_eq "user: status" "$status" 1
    expect_eq "user: standard error" "$err" "$how"
    expect_eq "user: calls" "$(calls)" ""
    as_user 0
    touch "$work/apt-fails"
    run_suite build
    expect_eq "apt-get fails: status" "$status" 1
    expect_eq "apt-get fails: standard error" "$err" "$installing
$how"
    expect_eq "apt-get fails: calls" "$(calls)" "apt-get update -qq
apt-get install -y -qq nlohmann-json3-dev"
    rm "$work/apt-fails"
    : >"$work/calls.log"
    run_suite build
    expect_eq "root: status" "$status" 0
    expect_eq "root: standard error" "$err" "$installing
suite: configuring and building release in build/release (the first time takes a few minutes)"
    expect_eq "root: calls" "$(calls)" "apt-get update -qq
apt-get install -y -qq nlohmann-json3-dev
--preset release
--build --preset release -j $jobs"
    : >"$work/calls.log"
    run_suite build
    expect_eq "installed: standard error" "$err" ""
    expect_eq "installed: calls" "$(calls)" "--build --preset release -j $jobs"
    # A second package is one more line of the script's list; the line that
    # names what is missing names both.
    sed -i 's|^  "nlohmann-json3-dev nlohmann/json.hpp"$|&\n  "libcli11-dev CLI/CLI.hpp"|' "$tree/suite"
    grep -qx '  "libcli11-dev CLI/CLI.hpp"' "$tree/suite" || fail "the package list of the script was not found"
    printf 'nlohmann/json.hpp\nCLI/CLI.hpp\n' >"$work/missing-headers"
    as_user 1000
    : >"$work/calls.log"
    run_suite build
    expect_eq "two missing: status" "$status" 1
    expect_eq "two missing: standard error" "$err" \
      "suite: the build needs nlohmann-json3-dev, libcli11-dev: install with 'sudo apt-get install nlohmann-json3-dev libcli11-dev'"
    expect_eq "two missing: calls" "$(calls)" ""
    ;;
  TestsAndBenchNameTheLibraryTheyLack)
    # The build was configured without GoogleTest and Google Benchmark: the
    # programs are built, and the tests and the bench say in one line what
    # to install, after one more configure in case it has been installed
    # since. Once a configure finds it, the tests are built and run.
    configured release
    printf 'SUITE_TESTS_NEED:INTERNAL=libgtest-dev\nSUITE_BENCH_NEED:INTERNAL=libbenchmark-dev\n' \
      >"$tree/build/release/CMakeCache.txt"
    run_suite test
    expect_eq "test: status" "$status" 1
    expect_eq "test: standard error" "$err" \
      "suite: the tests need GoogleTest, which the build did not find: install it with 'sudo apt-get install libgtest-dev'"
    expect_eq "test: calls" "$(calls)" "--build --preset release -j $jobs
--preset release"
    : >"$work/calls.log"
    run_suite bench
    expect_eq "bench: status" "$status" 1
    expect_eq "bench: standard output" "$out" ""
    expect_eq "bench: standard error" "$err" \
      "suite: the benchmarks need Google Benchmark, which the build did not find: install it with 'sudo apt-get install libbenchmark-dev'"
    : >"$work/calls.log"
    run_suite run
    expect_eq "run: status" "$status" 0
    expect_eq "run: standard output" "$out" "release/suite-runner run"
    : >"$work/cache-release"
    : >"$work/calls.log"
    run_suite test -R Tally
    expect_eq "installed: status" "$status" 0
    expect_eq "installed: calls" "$(calls)" "--build --preset release -j $jobs
--preset release
--build --preset release -j $jobs
ctest --preset release -j $jobs -R Tally"
    ;;
  ProgramsBuildWithoutTestLibraries)
    # The real tree, configured by the real cmake on a machine without
    # GoogleTest and Google Benchmark: the programs and the runner are
    # built, the tests and the bench are left out, and the cache names the
    # packages that would bring them.
    export PATH="$original_path"
    status=0
    "$real_cmake" -S "$tree" -B "$work/configured" -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/configure.log" 2>&1 || status=$?
    expect_eq "configure status" "$status" 0
    if [[ $status -ne 0 ]]; then cat "$work/configure.log" >&2; fi
    expect_eq "what the cache says is missing" "$(grep -E '^SUITE_(TESTS|BENCH)_NEED' "$work/configured/CMakeCache.txt" | sort)" \
      "SUITE_BENCH_NEED:INTERNAL=libbenchmark-dev
SUITE_TESTS_NEED:INTERNAL=libgtest-dev"
    targets="$("$real_cmake" --build "$work/configured" --target help 2>&1 || true)"
    for target in suite-runner tally-private-seed quad-blocks sample-lcg sample-serial draw-ten; do
      grep -qx "\.\.\. $target" <<<"$targets" || fail "$target is not built without the test libraries"
    done
    for target in suite-bench hardening_test runner_test; do
      if grep -qx "\.\.\. $target" <<<"$targets"; then fail "$target is built without its library"; fi
    done
    ;;
  ThreadSettingsChooseNoJobCount)
    # OMP_NUM_THREADS and OMP_THREAD_LIMIT are the programs' settings: the
    # builds and CTest take the CPUs this process may use, and the runner
    # gets the settings as they were, to judge them itself.
    configured release
    # shellcheck disable=SC2016  # expanded by the stand-in when it runs
    printf '#!/usr/bin/env bash\necho "OMP_NUM_THREADS=$OMP_NUM_THREADS $*"\n' >"$tree/build/release/bin/suite-runner"
    OMP_NUM_THREADS=100000 run_suite run draw-ten
    expect_eq "status" "$status" 0
    expect_eq "cmake calls" "$(calls)" "--build --preset release -j $jobs"
    expect_eq "what the runner gets" "$out" "OMP_NUM_THREADS=100000 run draw-ten"
    : >"$work/calls.log"
    OMP_THREAD_LIMIT=1 OMP_NUM_THREADS=1 run_suite test -R Tally
    expect_eq "test: calls" "$(calls)" "--build --preset release -j $jobs
ctest --preset release -j $jobs -R Tally"
    ;;
  ColonInThePathBuildsWithNinja)
    # make cannot take a ':' in a path; a checkout whose path holds one is
    # configured for Ninja, which is installed as root when missing and
    # named in one line otherwise.
    mv "$tree" "$work/check:out"
    tree="$work/check:out"
    bare_path="$stubs:$(without_ninja)"
    how="suite: make cannot build in $tree, whose path holds ':': install Ninja with 'sudo apt-get install ninja-build', or move the checkout"
    as_user 1000
    PATH="$bare_path" run_suite build
    expect_eq "no ninja: status" "$status" 1
    expect_eq "no ninja: standard error" "$err" "$how"
    expect_eq "no ninja: calls" "$(calls)" ""
    as_user 0
    touch "$work/apt-fails"
    PATH="$bare_path" run_suite build
    expect_eq "apt-get fails: status" "$status" 1
    expect_eq "apt-get fails: standard error" "$err" "suite: installing ninja-build: make cannot build in a folder whose path holds ':'
$how"
    rm "$work/apt-fails"
    : >"$work/calls.log"
    PATH="$bare_path" run_suite build
    expect_eq "installed: status" "$status" 0
    expect_eq "installed: calls" "$(calls)" "apt-get update -qq
apt-get install -y -qq ninja-build
--preset release -G Ninja
--build --preset release -j $jobs"
    # Configured: later builds only build; a test's configure again keeps
    # the generator.
    : >"$work/calls.log"
    printf 'SUITE_TESTS_NEED:INTERNAL=libgtest-dev\nCMAKE_GENERATOR:INTERNAL=Ninja\n' >"$tree/build/release/CMakeCache.txt"
    run_suite test
    expect_eq "reconfigured: calls" "$(calls)" "--build --preset release -j $jobs
--preset release -G Ninja"
    # A build folder configured for make before: one line, no build.
    echo "CMAKE_GENERATOR:INTERNAL=Unix Makefiles" >"$tree/build/release/CMakeCache.txt"
    : >"$work/calls.log"
    run_suite build
    expect_eq "make's folder: status" "$status" 1
    expect_eq "make's folder: standard error" "$err" "suite: build/release was configured for make, which cannot build in a folder whose path holds ':': remove build/release and run again"
    expect_eq "make's folder: calls" "$(calls)" ""
    ;;
  NinjaBuildsInAColonPath)
    # The real cmake and Ninja build a program of the tree in a folder whose
    # path holds a ':', as the script configures it there, and it runs.
    export PATH="$original_path"
    if ! command -v ninja >/dev/null 2>&1; then
      echo "skipped: Ninja is not installed"
      exit 77
    fi
    mkdir "$work/check:out"
    mv "$tree" "$work/check:out/tree"
    tree="$work/check:out/tree"
    status=0
    (cd "$tree" && "$real_cmake" --preset release -G Ninja && "$real_cmake" --build --preset release --target draw-ten) \
      >"$work/build.log" 2>&1 || status=$?
    expect_eq "build status" "$status" 0
    if [[ $status -ne 0 ]]; then tail -n 20 "$work/build.log" >&2; fi
    expect_eq "draw-ten's lines" "$(OMP_NUM_THREADS=1 "$tree/build/release/bin/draw-ten" | wc -l)" 10
    ;;
  UnusableTmpdirFallsBack)
    # A TMPDIR that is missing or not a folder: one line says so, and /tmp
    # takes its place for the script and everything it starts.
    configured release
    # shellcheck disable=SC2016  # expanded by the stand-in when it runs
    printf '#!/usr/bin/env bash\necho "TMPDIR=$TMPDIR"\n' >"$tree/build/release/bin/suite-runner"
    touch "$work/a-file"
    for tmpdir in /nonexistent "$work/a-file"; do
      TMPDIR="$tmpdir" run_suite run draw-ten
      expect_eq "$tmpdir: status" "$status" 0
      expect_eq "$tmpdir: standard error" "$err" "suite: TMPDIR ($tmpdir) is not a folder this user can write; using /tmp"
      expect_eq "$tmpdir: the runner's TMPDIR" "$out" "TMPDIR=/tmp"
    done
    ;;
  RuntimeNeedsAValueAndErrorsNameTheScript)
    # --runtime without a value is refused before anything is built; the
    # runner learns the name the script was started by, for its messages.
    configured release
    for args in "build --runtime" "build --runtime=" "run draw-ten --runtime" "bench --runtime="; do
      # shellcheck disable=SC2086  # one word per argument
      run_suite $args
      expect_eq "$args: status" "$status" 2
      expect_eq "$args: standard error" "$err" "suite: --runtime needs a value: gomp, llvm or both (gomp,llvm)"
      expect_eq "$args: calls" "$(calls)" ""
    done
    # shellcheck disable=SC2016  # expanded by the stand-in when it runs
    printf '#!/usr/bin/env bash\necho "as $SUITE_INVOKED_AS: $*"\n' >"$tree/build/release/bin/suite-runner"
    from="$tree" script=./suite run_suite run --bogus
    expect_eq "typed ./suite" "$out" "as ./suite: run --bogus"
    from="$tree" script=./suite run_suite compare a.json
    expect_eq "compare, typed ./suite" "$out" "as ./suite: compare a.json"
    run_suite sweep
    expect_eq "typed a path" "$out" "as $tree/suite: sweep"
    from="$tree" script=./suite run_suite help
    expect_eq "usage" "$(head -n 1 <<<"$out")" "usage: ./suite <command> [options]"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

if [[ $failures -gt 0 ]]; then exit 1; fi
echo "ok: $case_name"
