#!/usr/bin/env bash
# Runs every test suite; expects a display and a session bus (see test.sh). Exits non-zero when any
# suite fails, after running all of them.
set -uo pipefail
cd "$(dirname "$0")/.."

# An unlocked keyring in a private home, so the Secret Service answers without a prompt.
keyring_home="${LANTERNFLY_TEST_HOME:-$(mktemp -d)}/keyring"
mkdir -p "$keyring_home"
printf 'lanternfly-test' | HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/data" \
  gnome-keyring-daemon --unlock --components=secrets >/dev/null

status=0
run_suite() {
  local name="$1"; shift
  echo "== $name =="
  "$@" || { echo "!! $name failed"; status=1; }
}

run_suite "back end (CTest)" ctest --test-dir build --output-on-failure --parallel "$(nproc)"
run_suite "back end under AddressSanitizer and UndefinedBehaviorSanitizer" bash scripts/sanitize.sh
# The libFuzzer build (clang, its own few files) and each target over its seed corpus, so a change
# that breaks the fuzz targets' build shows here and not at the next fuzzing session.
run_suite "fuzz targets under libFuzzer (seed corpora)" bash scripts/fuzz.sh --corpus
run_suite "front end lint (layer boundaries)" npm run --silent lint
run_suite "front end (Vitest)" npx vitest run
# The limit holds for each file as a whole too: the whole-road file takes two to three minutes.
run_suite "application window (WebDriver)" node --test --test-concurrency=1 --test-timeout=420000 tests-e2e/*.test.mjs
run_suite "front end in Chromium (browser mode)" node tests-e2e/browser/check-in-chromium.mjs
run_suite "rendering kit in Chromium" node tests-e2e/browser/rendering-kit.mjs
run_suite "project views in Chromium" node tests-e2e/browser/project-views.mjs
run_suite "English views in Chromium" node tests-e2e/browser/english-views.mjs
run_suite "failures in Chromium (settings, account unreachable and refusing)" node tests-e2e/browser/failure-views.mjs
run_suite "account in Chromium (signed in, delete-account dialog)" node tests-e2e/browser/account-views.mjs

exit "$status"
