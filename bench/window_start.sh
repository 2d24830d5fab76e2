#!/usr/bin/env bash
# Runs bench/window_start.mjs under a virtual display and a private session bus with an unlocked
# throwaway keyring, as the window tests run. Usage: bench/window_start.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${BENCH_WINDOW_INNER:-}" ]; then
  export BENCH_WINDOW_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash "$0" "$@"
fi
keyring_home="$(mktemp -d)"
trap 'rm -rf "$keyring_home"' EXIT
printf 'lanternfly-bench' | HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/data" \
  gnome-keyring-daemon --unlock --components=secrets >/dev/null
node bench/window_start.mjs "$@"
