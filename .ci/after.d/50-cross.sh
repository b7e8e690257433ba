#!/usr/bin/env bash
# The Linux programs on other processors: cross-built for s390x (64-bit,
# big-endian) and i686 (32-bit) with Debian's cross compilers, Release,
# warnings as errors. Their unit tests, fuzz replays and the comparison with
# the amd64 programs of build/ (every example, crafted case and real fixture)
# run under qemu-user.
set -euo pipefail
for processor in s390x i686; do
  cmake -S . -B "build-$processor" --toolchain "cmake/toolchains/linux-$processor.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DDBCONV_WERROR=ON -DDBCONV_LINUX_BUILD="$PWD/build"
  cmake --build "build-$processor" -j"$(nproc)"
  ctest --test-dir "build-$processor" --output-on-failure -j"$(nproc)"
done
