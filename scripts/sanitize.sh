#!/usr/bin/env bash
# Builds the back end's tests with AddressSanitizer and UndefinedBehaviorSanitizer (no window, no
# front end: only what the tests link) in build-sanitize/, and runs them there. Lean on purpose:
# light optimisation, no debug information, leak checks off (GLib and libsecret keep caches for
# the life of the process), so it fits the CI's time on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1" \
  -DCMAKE_C_FLAGS_RELEASE="-O1" -DLANTERNFLY_SANITIZE=ON -DLANTERNFLY_BUILD_SHELL=OFF >/dev/null
cmake --build build-sanitize --parallel "$(nproc)" --target lanternfly_tests lanternfly-invoke \
  fuzz_fact_markers fuzz_ignore_file fuzz_strict_json fuzz_unified_diff fuzz_markdown_xhtml fuzz_raw_html \
  fuzz_layout_scanners fuzz_command_arguments
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-sanitize --output-on-failure --parallel "$(nproc)" --timeout 300

