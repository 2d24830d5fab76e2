#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (plus AddressSanitizer and UndefinedBehaviorSanitizer)
# in build-fuzz/ and runs each for the given number of seconds (default 600), all at once at low
# priority. New inputs go to build-fuzz/corpus/<target>; crashes to build-fuzz/crashes/<target>.
#
#   scripts/fuzz.sh [seconds]   fuzz
#   scripts/fuzz.sh --corpus    build, then run each target once over every input of its seed corpus
#                               (CI: the instrumented build and the seeds stay green)
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(fact_markers ignore_file strict_json unified_diff markdown_xhtml raw_html layout_scanners command_arguments)
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_CXX_COMPILER=clang++-14 -DLANTERNFLY_FUZZ=ON -DLANTERNFLY_BUILD_TESTS=OFF -DLANTERNFLY_BUILD_SHELL=OFF >/dev/null
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"

if [[ "${1:-}" == "--corpus" ]]; then
  status=0
  for target in "${targets[@]}"; do
    # Given files rather than a folder, libFuzzer runs each input once and writes nothing.
    seeds=("backend/fuzz/corpus/$target"/*)
    if "build-fuzz/backend/fuzz/fuzz_$target" -timeout=20 -rss_limit_mb=2048 "${seeds[@]}" >"build-fuzz/$target.log" 2>&1; then
      echo "$target: ${#seeds[@]} seeds, no crash"
    else
      echo "$target: CRASH (see build-fuzz/$target.log)"
      tail -n 30 "build-fuzz/$target.log"
      status=1
    fi
  done
  exit "$status"
fi

seconds="${1:-600}"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$target" "build-fuzz/crashes/$target"
  nice -n 10 "build-fuzz/backend/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 \
    -rss_limit_mb=2048 -artifact_prefix="build-fuzz/crashes/$target/" "build-fuzz/corpus/$target" \
    "backend/fuzz/corpus/$target" >"build-fuzz/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then echo "${targets[$i]}: no crash"; else echo "${targets[$i]}: CRASH (see build-fuzz/${targets[$i]}.log)"; status=1; fi
  grep -E "^stat::(number_of_executed_units|new_units_added)" "build-fuzz/${targets[$i]}.log" || true
done
exit "$status"
