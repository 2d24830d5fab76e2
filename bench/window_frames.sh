#!/usr/bin/env bash
# The main window as a user sees it start, frame by frame, beside a bare WebKitGTK window: calls the
# team's shared probe (window_frames/run.sh: window mapped, first content, last changing frame,
# PSS and RSS of the process trees; medians and pair ratios, with the machine's load).
# Usage, after a build: bench/window_frames.sh [runs]   (WINDOW_FRAMES_DIR names the probe's folder)
set -euo pipefail
cd "$(dirname "$0")/.."
probe="${WINDOW_FRAMES_DIR:-$(pwd)/../shared/bench/window_frames}"
[ -f "$probe/run.sh" ] || probe=/work/shared/bench/window_frames
if [ ! -f "$probe/run.sh" ]; then
  echo "window_frames: the shared probe is not at $probe; set WINDOW_FRAMES_DIR" >&2
  exit 2
fi
exec bash "$probe/run.sh" build/backend/lanternfly "${1:-5}"
