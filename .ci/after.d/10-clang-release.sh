#!/usr/bin/env bash
# The suite built as neither the README's build nor the sanitizer build is:
# Release (-O3) with clang-14, warnings as errors, and its tests.
set -euo pipefail
tools/build-matrix.sh clang-14
