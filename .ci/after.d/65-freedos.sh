#!/usr/bin/env bash
# The DOS programs on a real DOS kernel: FreeDOS booted headless in qemu from a
# copy of ../shared/freedos/freedos.img, many runs to a boot. The builds are
# 60-dos.sh's (build-dos, its break test builds and the Linux build in build/):
# the same comparison with the Linux programs, screen, devices, break and .zip
# as in DOSBox, and what only a real kernel answers. Under CI=true a missing
# image or qemu fails the tests. Then the DOS benchmark's smoke run, SDFOUT.COM
# against FreeDOS's own COPY, which checks that the benchmark works, not its
# ratio. A leg of its own, after 60-dos.sh, so that its packages and its time
# (about a minute, most of it the comparison's one boot) show apart.
set -euo pipefail
ctest --test-dir build-dos --output-on-failure -j"$(nproc)" -L freedos
PYTHONPATH=tests /usr/bin/python3 bench/dos.py --build build-dos --smoke
