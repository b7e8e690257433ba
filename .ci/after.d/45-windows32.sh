#!/usr/bin/env bash
# The 32-bit Windows programs of the win32 .zip: cross-built with MinGW-w64's
# i686 compiler, warnings as errors; under the 32-bit wine, in a 32-bit prefix
# of the build's own, they must give the bytes, statuses and lines of the
# Linux programs in build/ on every example, crafted case and real fixture,
# and their .zip must hold and run what it should.
set -euo pipefail
export WINEDEBUG=-all
cmake -S . -B build-win32 --toolchain cmake/toolchains/mingw-w64-i686.cmake -DDBCONV_WERROR=ON \
  -DDBCONV_LINUX_BUILD="$PWD/build"
cmake --build build-win32 -j"$(nproc)"
ctest --test-dir build-win32 --output-on-failure -j"$(nproc)" -R '^(windows_same_as_linux|windows_same_as_linux_fixtures|windows_zip)$'
