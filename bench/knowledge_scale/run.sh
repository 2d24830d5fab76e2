#!/usr/bin/env bash
# Prints, side by side in one run, the knowledge index at book scale: a warm search over 1,000 /
# 10,000 / 100,000 facts and the save of chapter 25 of 25 vs chapter 300 of 300, both inside one
# process as the application runs them (lanternfly-knowledge-bench); then a whole 300-chapter book
# written through the pipeline against a stand-in model that answers at once, with the time per
# chapter at the start and at the end (bench/pipeline/chapter_time.mjs).
# Usage: bench/knowledge_scale/run.sh [build-dir] [runs] [chapters]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="$(cd "${1:-build}" && pwd)"
runs="${2:-5}"
chapters="${3:-300}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target lanternfly-knowledge-bench >/dev/null
mkdir -p "$work/home"
HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
  "$build/backend/lanternfly-knowledge-bench" "$work" "$runs"
node bench/pipeline/chapter_time.mjs "$build" "$chapters"
