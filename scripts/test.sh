#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test suite. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

# The suites run under a virtual display and a private D-Bus session, where a throwaway, unlocked
# keyring provides the Secret Service; nothing touches the user's own desktop or keyring.
export LANTERNFLY_TEST_HOME
LANTERNFLY_TEST_HOME="$(mktemp -d)"
trap 'rm -rf "$LANTERNFLY_TEST_HOME"' EXIT
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash scripts/test-suites.sh
