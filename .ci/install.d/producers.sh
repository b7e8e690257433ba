#!/usr/bin/env bash
# The npm producer of tests/producers: dbffile at the version pinned in
# tests/producers/package-lock.json, installed into tests/producers/node_modules.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v npm >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends nodejs npm
fi
npm ci --prefix tests/producers --no-audit --no-fund --loglevel=error
