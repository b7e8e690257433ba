#!/usr/bin/env bash
# The fuzz leg, reproducible: each fuzzer from the committed seeds alone, with a
# fixed seed and a fixed number of runs (not a time), so that one commit gives
# one result on any machine. The counts keep each target near half a minute on
# one core; fuzz/run.sh's time-bounded run with a random seed is for exploring.
set -euo pipefail
seed=36
for target_runs in sdfout:500000 fldprg:200000 tagprg:30000 base_name:500000; do
  bash fuzz/run.sh --seed="$seed" --runs="${target_runs#*:}" "${target_runs%%:*}"
done
