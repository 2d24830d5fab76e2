#!/usr/bin/env bash
# Prints how long the book commands that rebuild the knowledge index take on a sizeable book:
# 30 chapters with 40 fact citations each over a tree of 200 Rust files of 300 lines (20 functions
# each). The index is rebuilt after every saved chapter, so its cost is paid 30 times per book.
# Usage: bench/book_writing_road.sh [build-dir] [runs]
set -euo pipefail
build="${1:-build}"
runs="${2:-5}"
invoke="$(cd "$build" && pwd)/backend/lanternfly-invoke"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$HOME"

python3 - "$work" <<'PY'
import json, os, sys
work = sys.argv[1]
source = os.path.join(work, "tree")
for f in range(200):
    folder = os.path.join(source, "src", f"module{f % 10}")
    os.makedirs(folder, exist_ok=True)
    lines = []
    for fn in range(20):
        lines += [f"pub fn function_{f}_{fn}(value: u32) -> u32 {{"] + [f"    let step = value + {i};" for i in range(12)] + ["    value", "}", ""]
    lines += ["// end"] * (300 - len(lines))
    with open(os.path.join(folder, f"file{f}.rs"), "w") as out:
        out.write("\n".join(lines) + "\n")
chapters = [{"id": f"c{c}", "order": c, "title": f"Chapter {c}",
             "keyFiles": [f"src/module{(c + k) % 10}/file{(c * 5 + k) % 200}.rs" for k in range(5)]} for c in range(1, 31)]
args = {"sourcePath": source, "meta": {"id": "bench", "title": "Bench", "sourcePath": source},
        "outline": {"chapters": chapters}, "glossary": {"terms": []}}
with open(os.path.join(work, "outline.json"), "w") as out:
    json.dump(args, out)
def chapter(c):
    paragraphs = []
    for k in range(40):
        f = (c * 7 + k) % 200
        start = 2 + (k % 20) * 15
        paragraphs.append(f"Claim {k} of chapter {c} [FACT:src/module{f % 10}/file{f}.rs:{start}-{start + 8}].")
    return "\n\n".join(paragraphs)
with open(os.path.join(work, "chapters.json"), "w") as out:
    json.dump({str(c): chapter(c) for c in range(1, 31)}, out)
PY

book="$("$invoke" save_book_outline_command "$(cat "$work/outline.json")" | python3 -c 'import json,sys; print(json.load(sys.stdin)["bookPath"])')"
python3 - "$work" "$book" <<'PY'
import json, os, sys
work, book = sys.argv[1], sys.argv[2]
chapters = json.load(open(os.path.join(work, "chapters.json")))
for c, text in chapters.items():
    if c != "30":
        open(os.path.join(book, "chapters", f"{int(c):02d}-chapter-{c}.md"), "w").write(text)
args = {"bookPath": book, "chapterId": "c30", "order": 30, "title": "Chapter 30", "content": chapters["30"]}
json.dump(args, open(os.path.join(work, "save.json"), "w"))
PY

source "$(dirname "$0")/lib/measure.sh"

measure "rebuild_knowledge_index_command (1200 facts, 200 files)" rebuild_knowledge_index_command "{\"bookPath\": \"$book\"}"
measure "save_chapter_command (40 citations snapped, then rebuild)" save_chapter_command "$(cat "$work/save.json")"
measure "ensure_knowledge_index_command (counting only)" ensure_knowledge_index_command "{\"bookPath\": \"$book\"}"
measure "merge_full_book_command (30 chapters, publish, rebuild)" merge_full_book_command \
  "{\"bookPath\": \"$book\", \"prefaceMd\": \"P\", \"prerequisitesAppendixMd\": \"\", \"glossaryAppendixMd\": \"\", \"aboutProjectMd\": \"\", \"readingPath\": []}"
python3 -c 'import json,sys; m=json.load(open(sys.argv[1])); print("index:", m["factCount"], "facts,", m["symbolCount"], "symbols,", m["fileCount"], "files")' "$book/knowledge/meta.json"
