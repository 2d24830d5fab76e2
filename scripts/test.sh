#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test suite. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

status=0
echo "== back end (CTest) =="
ctest --test-dir build --output-on-failure --parallel "$(nproc)" || status=1
echo "== front end (Vitest) =="
npx vitest run || status=1
exit "$status"
