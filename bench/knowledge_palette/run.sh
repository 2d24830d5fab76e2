#!/usr/bin/env bash
# Prints the knowledge palette's search latency (see palette.bench.tsx). Usage: bench/knowledge_palette/run.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="$(cd "${1:-build}" && pwd)"
LANTERNFLY_INVOKE="$build/backend/lanternfly-invoke" npx vitest run --config bench/knowledge_palette/vitest.config.ts --silent=false 2>&1 |
  sed 's/\x1b\[[0-9;]*m//g' | grep -E '^(knowledge palette|dispatcher|"|all queries)|FAIL|Error' || true
