#!/usr/bin/env bash
# Prints how long the change check takes on a large tree: 20,000 files of 16 KiB (about 320 MB)
# in 200 folders, with a node_modules folder of the same size that the walk must not enter. Runs
# the check without a manifest (one digest) and with one (a digest and a hash per file), and the
# manifest recording that every knowledge-index build now pays.
# Usage: bench/change_check.sh [build-dir] [runs]
set -euo pipefail
build="${1:-build}"
runs="${2:-3}"
invoke="$(cd "$build" && pwd)/backend/lanternfly-invoke"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$HOME"

python3 - "$work" <<'PY'
import json, os, sys
work = sys.argv[1]
tree = os.path.join(work, "tree")
block = ("x" * 63 + "\n") * 256
for top in ("src", "node_modules"):
    for f in range(20000):
        folder = os.path.join(tree, top, f"dir{f % 200}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"file{f}.rs"), "w") as out:
            out.write(block)
book = os.path.join(work, "book")
os.makedirs(book)
json.dump({"id": "bench", "sourceHash": "old"}, open(os.path.join(book, "meta.json"), "w"))
chapters = [{"id": f"c{c}", "order": c, "title": f"C{c}", "keyFiles": [f"src/dir{c}/file{c}.rs"]} for c in range(1, 31)]
json.dump({"chapters": chapters}, open(os.path.join(book, "outline.json"), "w"))
PY

args="{\"bookPath\": \"$work/book\", \"sourcePath\": \"$work/tree\"}"
measure() {
  local label="$1"
  local best=""
  for _ in $(seq "$runs"); do
    local start end ms
    start=$(date +%s%N)
    "$invoke" detect_incremental_changes_command "$args" >/dev/null
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$label: best of $runs runs ${best} ms"
}

measure "change check, 20000 files / 320 MB, no manifest"
start=$(date +%s%N)
"$invoke" rebuild_knowledge_index_command "{\"bookPath\": \"$work/book\", \"sourcePath\": \"$work/tree\"}" >/dev/null
end=$(date +%s%N)
echo "knowledge index build with manifest recording: $(( (end - start) / 1000000 )) ms"
measure "change check, 20000 files / 320 MB, with manifest"
echo "peak resident memory of one check (KiB): $( { /usr/bin/time -f %M "$invoke" detect_incremental_changes_command "$args" >/dev/null; } 2>&1 )"
