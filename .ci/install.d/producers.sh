#!/usr/bin/env bash
# The npm producer of tests/producers: dbffile at the version pinned in
# tests/producers/package-lock.json, installed into tests/producers/node_modules.
# npm itself comes with the Debian packages (tools/install-deps.sh --test).
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v npm >/dev/null 2>&1; then
  echo "producers: npm is missing; tools/install-deps.sh --test installs it" >&2
  exit 1
fi
npm ci --prefix tests/producers --no-audit --no-fund --loglevel=error
