#!/usr/bin/env bash
# A time-bounded fuzz run: each fuzzer about 60 s from the committed seeds.
set -euo pipefail
bash fuzz/run.sh 60
