#!/usr/bin/env bash
# Builds the fuzzers in build-fuzz (clang, libFuzzer, ASan, UBSan) and runs each
# for a bounded time, default 60 s, from the committed seeds. Whatever a fuzzer
# finds is left in build-fuzz/findings/<target>/ and fails the run.
#   fuzz/run.sh [seconds] [target...]     targets: sdfout fldprg tagprg base_name
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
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
  work="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$work" "$findings"
  echo "== fuzzing $target for ${seconds} s"
  # The first folder takes what the fuzzer adds; the committed seeds are only read.
  if ! UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}" \
      "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -max_len="$(max_len_of "$target")" \
      -print_final_stats=1 -artifact_prefix="$findings/" "$work" "fuzz/corpus/$target"; then
    failed+=("$target")
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: findings for ${failed[*]}; the inputs are in $build/findings/." >&2
  echo "fuzz: once fixed, keep each input in fuzz/regressions/<target>/, which the normal tests replay." >&2
  exit 1
fi
echo "fuzz: no findings in ${seconds} s per target"
