#!/usr/bin/env bash
# Builds the front end and the back end (the front end is embedded into the executable).
set -euo pipefail
cd "$(dirname "$0")/.."
npm run --silent build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel
