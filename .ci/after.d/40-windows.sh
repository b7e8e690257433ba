#!/usr/bin/env bash
# The 64-bit Windows programs: cross-built with MinGW-w64, warnings as errors,
# and their whole suite (unit and end-to-end tests, the break tests, the .zip)
# run under wine64 in a wine prefix of the build's own, with the outputs
# compared against those of the Linux programs in build/.
set -euo pipefail
export WINEDEBUG=-all
cmake -S . -B build-windows --toolchain cmake/toolchains/mingw-w64-x86_64.cmake -DDBCONV_WERROR=ON \
  -DDBCONV_LINUX_BUILD="$PWD/build"
cmake --build build-windows -j"$(nproc)"
ctest --test-dir build-windows --output-on-failure -j"$(nproc)"
