#!/usr/bin/env bash
# The DOS programs: built with clang in 16-bit mode, warnings as errors, then
# their tests run in headless DOSBox, with the outputs compared against those
# of the Linux programs in build/. Test builds raise the break themselves,
# since DOSBox delivers no break key: Ctrl-Break during the banner and during
# the conversion, DOS's Ctrl-C during a file write; one has DOS end the
# program at its first file write, and one has that write meet a drive that
# is not ready. The tests labelled freedos, on FreeDOS in qemu, are the next
# leg's (65-freedos.sh), which reuses these builds.
set -euo pipefail
breaks=()
for point in banner conversion ctrl-c dos-exit device-error; do
  cmake -S . -B "build-dos-break-$point" --toolchain cmake/toolchains/dos-com.cmake -DDBCONV_WERROR=ON \
    -DDBCONV_DOS_BREAK_AT="$point"
  cmake --build "build-dos-break-$point" -j"$(nproc)" --target sdfout fldprg tagprg
  breaks+=("$point=$PWD/build-dos-break-$point")
done
cmake -S . -B build-dos --toolchain cmake/toolchains/dos-com.cmake -DDBCONV_WERROR=ON \
  -DDBCONV_LINUX_BUILD="$PWD/build" -DDBCONV_DOS_BREAK_BUILDS="$(IFS=,; echo "${breaks[*]}")"
cmake --build build-dos -j"$(nproc)"
ctest --test-dir build-dos --output-on-failure -j"$(nproc)" -LE freedos
