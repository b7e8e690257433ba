#!/usr/bin/env bash
# Harbour's tests from an empty cache: the Linux build's and the sanitizer
# build's start at once, so that both meet the build of Harbour; they must
# make it once between them, under its lock, and pass; a third run then finds
# it in the cache. (Both suites have run them already, from the usual cache.)
# No test may be left out or skipped: the .idx, .asc and .dbs all run in Harbour.
set -euo pipefail
cache="$(mktemp -d)"
trap 'rm -rf "$cache"' EXIT
export XDG_CACHE_HOME="$cache"
ctest --test-dir build -R '^harbour_' --output-on-failure -V >"$cache/build.log" 2>&1 &
first=$!
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize -R '^harbour_' --output-on-failure -V >"$cache/sanitize.log" 2>&1 &
second=$!
status=0
wait "$first" || status=1
wait "$second" || status=1
grep -h -e 'Harbour built in' -e 'Harbour from the cache' -e ' scripts: ' -e '% tests passed' \
  "$cache/build.log" "$cache/sanitize.log"
if [ "$status" != 0 ]; then
  cat "$cache/build.log" "$cache/sanitize.log"
  exit 1
fi
if grep -q -e 'The following tests did not run' -e 'Not Run' "$cache/build.log" "$cache/sanitize.log"; then
  echo "harbour: a test did not run" >&2
  cat "$cache/build.log" "$cache/sanitize.log"
  exit 1
fi
built=$(cat "$cache/build.log" "$cache/sanitize.log" | grep -c 'Harbour built in' || true)
[ "$built" = 1 ] || { echo "harbour: built $built times by two runs, not once" >&2; exit 1; }
ctest --test-dir build -R '^harbour_build$' -V | grep 'Harbour from the cache'
