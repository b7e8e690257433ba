#!/usr/bin/env bash
# Builds and tests the suite the ways users and distributions build it: every
# CMake build type with g++, Release with clang-14, and Debian's hardening flags
# from dpkg-buildflags with CMAKE_BUILD_TYPE=None; all with warnings as errors.
#   tools/build-matrix.sh [name...]    names: gcc-Debug gcc-Release gcc-RelWithDebInfo
#                                      gcc-MinSizeRel clang-14 debian (default: all)
# Each builds in build-matrix/<name>, its output in build-matrix/<name>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${DBCONV_JOBS:-$(nproc)}"

configure() {  # configure NAME FOLDER
  local common=(-S . -B "$2" -DDBCONV_WERROR=ON)
  case "$1" in
    gcc-*) cmake "${common[@]}" -DCMAKE_BUILD_TYPE="${1#gcc-}" ;;
    clang-14) cmake "${common[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 ;;
    # CMake has no CPPFLAGS; they go with CXXFLAGS, as debhelper passes them.
    debian) CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
              LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" cmake "${common[@]}" -DCMAKE_BUILD_TYPE=None ;;
    *) echo "unknown build $1" >&2; return 2 ;;
  esac
}

names=("$@")
[ "${#names[@]}" -gt 0 ] || names=(gcc-Debug gcc-Release gcc-RelWithDebInfo gcc-MinSizeRel clang-14 debian)
mkdir -p build-matrix
failed=()
for name in "${names[@]}"; do
  folder="build-matrix/$name"
  log="$folder.log"
  rm -rf "$folder"
  if configure "$name" "$folder" >"$log" 2>&1 && cmake --build "$folder" -j"$jobs" >>"$log" 2>&1 &&
      ctest --test-dir "$folder" --output-on-failure -j"$jobs" >>"$log" 2>&1; then
    echo "$name: $(grep -E '^[0-9]+% tests passed' "$log"); skipped: $(grep -c '(Skipped)' "$log" || true)"
  else
    tail -n 40 "$log"
    echo "$name: FAILED (see $log)"
    failed+=("$name")
  fi
done
[ "${#failed[@]}" -eq 0 ] || { echo "failed: ${failed[*]}" >&2; exit 1; }
