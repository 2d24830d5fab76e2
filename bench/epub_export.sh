#!/usr/bin/env bash
# Prints how long lanternfly-invoke takes to export a 30-chapter book with 30 diagram images as
# EPUB (the front end's export input, as the reader sends it), best and median of several runs.
# Usage: bench/epub_export.sh [build-dir] [runs]
set -euo pipefail
build="${1:-build}"
runs="${2:-5}"
invoke="$(cd "$build" && pwd)/backend/lanternfly-invoke"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/book" "$work/out"

python3 - "$work" <<'PY'
import base64, json, random, struct, sys, zlib

work = sys.argv[1]
random.seed(30)

def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    # Noise compresses badly, so each image is about as large as a detailed diagram.
    rows = b"".join(b"\x00" + random.randbytes(width * 3) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))

paragraph = ("The scheduler hands each task to a worker [FACT: src/runtime/scheduler.rs:120-188] and "
             "[INFERENCE] parks idle workers on a condition variable. `spawn` returns a handle; "
             "see **the join path** and ~~the old path~~.\n\n")
sections, assets = [], []
for number in range(1, 31):
    body = f"## 第 {number} 章 Chapter {number}\n\n" + paragraph * 40
    body += "| field | meaning |\n|---|---|\n" + "| `state` | the task's state |\n" * 10 + "\n"
    body += "```rust\n" + "fn poll(&mut self) -> Poll<()> { todo!() }\n" * 20 + "```\n\n"
    body += f"[[MERMAID:diagram-{number}]]\n\n" + paragraph * 10
    sections.append({"title": f"第 {number} 章 Chapter {number}", "markdown": body})
    assets.append({"id": f"diagram-{number}", "pngBase64": base64.b64encode(png(160, 120)).decode()})
args = {"bookPath": f"{work}/book", "customExportDir": f"{work}/out",
        "exportInput": {"sections": sections, "mermaidAssets": assets}}
with open(f"{work}/args.json", "w") as handle:
    json.dump(args, handle, ensure_ascii=False)
PY

export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
args_size=$(stat -c %s "$work/args.json")
times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$invoke" export_book_epub_command - <"$work/args.json" >/dev/null
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
size=$(du -k "$work"/out/*.epub | sort -n | tail -1 | cut -f1)
echo "epub export, 30 chapters + 30 diagrams (${args_size} bytes of arguments, ${size} KiB package):" \
  "best ${sorted[0]} ms, median ${sorted[$(( ${#sorted[@]} / 2 ))]} ms over $runs runs (whole invoke process)"
