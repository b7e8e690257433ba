#!/usr/bin/env bash
# Builds the fuzzers in build-fuzz (clang, libFuzzer, ASan, UBSan) and runs each
# from the committed seeds, in one of two ways:
#   fuzz/run.sh [seconds] [target...]          explores: each target for a bounded time (default
#                                              60 s) from a random seed, the corpus it grows kept
#                                              in build-fuzz/corpus/<target>/ for the next run
#   fuzz/run.sh --seed=S --runs=N [target...]  reproduces: each target for N inputs from the fixed
#                                              seed S and the committed seeds alone, so that one
#                                              commit gives one result on any machine (CI's leg)
# targets: sdfout fldprg tagprg base_name. Whatever a fuzzer finds is left in
# build-fuzz/findings/<target>/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

seed=""
runs=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seed=*) seed="${1#--seed=}" ;;
    --runs=*) runs="${1#--runs=}" ;;
    *) break ;;
  esac
  shift
done
if { [ -n "$seed" ] && [ -z "$runs" ]; } || { [ -z "$seed" ] && [ -n "$runs" ]; }; then
  echo "fuzz: --seed and --runs go together" >&2
  exit 2
fi
seconds=60
if [ -z "$runs" ] && [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds="$1"
  shift
fi
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(sdfout fldprg tagprg base_name)
build="${DBCONV_FUZZ_BUILD:-build-fuzz}"
compiler="${DBCONV_FUZZ_CXX:-clang++-14}"

if ! command -v "$compiler" >/dev/null; then
  echo "fuzz: $compiler is missing (apt-get install clang-14 libclang-rt-14-dev)" >&2
  # In CI the packages are listed, so a missing compiler is a fault; elsewhere it is a skip.
  [ "${CI:-}" = "true" ] && exit 1
  exit 0
fi

cmake -S . -B "$build" -DDBCONV_FUZZ=ON -DDBCONV_WERROR=ON -DCMAKE_CXX_COMPILER="$compiler" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"${DBCONV_FUZZ_BUILD_JOBS:-4}" --target "${targets[@]/%/_fuzz}"

# An index needs room for its tag table (up to 255 entries from 544) and some tag headers.
max_len_of() { [ "$1" = tagprg ] && echo 16384 || echo 4096; }

failed=()
for target in "${targets[@]}"; do
  findings="$build/findings/$target"
  if [ -n "$runs" ]; then
    # A corpus of its own, empty at the start: what an earlier run found must not steer this one.
    work="$build/corpus-fixed/$target"
    rm -rf "$work"
    # Without address randomisation, and without rereading the corpus folder each second: the
    # addresses that the programs compare feed the fuzzer's mutations, and the rereading its timing.
    bound=(-seed="$seed" -runs="$runs" -reload=0)
    launch=(setarch "$(uname -m)" -R)
    echo "== fuzzing $target for $runs runs from seed $seed"
  else
    work="$build/corpus/$target"
    bound=(-max_total_time="$seconds")
    launch=()
    echo "== fuzzing $target for ${seconds} s"
  fi
  mkdir -p "$work" "$findings"
  # The first folder takes what the fuzzer adds; the committed seeds are only read.
  if ! UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}" \
      "${launch[@]}" "$build/fuzz/${target}_fuzz" "${bound[@]}" -timeout=10 -max_len="$(max_len_of "$target")" \
      -print_final_stats=1 -artifact_prefix="$findings/" "$work" "fuzz/corpus/$target"; then
    failed+=("$target")
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: findings for ${failed[*]}; the inputs are in $build/findings/." >&2
  echo "fuzz: once fixed, keep each input in fuzz/regressions/<target>/, which the normal tests replay." >&2
  exit 1
fi
if [ -n "$runs" ]; then
  echo "fuzz: no findings in $runs runs per target from seed $seed"
else
  echo "fuzz: no findings in ${seconds} s per target"
fi
