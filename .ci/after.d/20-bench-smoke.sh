#!/usr/bin/env bash
# A small benchmark run: checks that the benchmark works, not its timings.
set -euo pipefail
PYTHONPATH=tests /usr/bin/python3 bench/run.py --build build --smoke
