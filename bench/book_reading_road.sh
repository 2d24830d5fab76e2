#!/usr/bin/env bash
# Prints how long the reader's and the search palette's commands take on a large book: 200 books on
# the shelf; one book of 30 chapters of 2000 lines each, a knowledge index of 3000 facts, 4000
# symbol links, 500 glossary terms, a learning path of 100 steps and 300 four-layer explanations.
# Every call reads its files afresh, so these are the times the user waits per keystroke or click.
# Usage: bench/book_reading_road.sh [build-dir] [runs]
set -euo pipefail
build="${1:-build}"
runs="${2:-5}"
invoke="$(cd "$build" && pwd)/backend/lanternfly-invoke"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$HOME"

"$invoke" list_books_command >/dev/null  # creates the books folder
books="$XDG_DATA_HOME/Lanternfly/books"
python3 - "$books" <<'PY'
import json, os, sys
books = sys.argv[1]
for b in range(200):
    folder = os.path.join(books, f"project{b % 20}", f"book{b}")
    os.makedirs(folder, exist_ok=True)
    json.dump({"id": f"book{b}", "title": f"Book {b}", "updatedAt": f"2026-01-{1 + b % 28:02d}T00:00:00+00:00",
               "chapterCount": 30, "status": "completed"}, open(os.path.join(folder, "meta.json"), "w"))
book = os.path.join(books, "project0", "book0")
os.makedirs(os.path.join(book, "chapters"), exist_ok=True)
os.makedirs(os.path.join(book, "knowledge"), exist_ok=True)
for c in range(1, 31):
    lines = [f"Line {i} of chapter {c}: the event loop hands work to handler_{i % 97}." for i in range(2000)]
    open(os.path.join(book, "chapters", f"{c:02d}-chapter-{c}.md"), "w").write("\n".join(lines) + "\n")
json.dump({"chapters": [{"id": f"c{c}", "order": c, "title": f"Chapter {c} on loops", "summary": f"Summary {c}",
                         "keyFiles": [f"src/module{c}/file{c}.rs"]} for c in range(1, 31)]},
          open(os.path.join(book, "outline.json"), "w"))
json.dump({"terms": [{"term": f"term {t}", "definition": f"definition of handler {t}", "plainExplanation": "plain",
                      "aliases": [f"alias {t}"], "firstChapterId": "c1"} for t in range(500)]},
          open(os.path.join(book, "glossary.json"), "w"))
json.dump({"facts": [{"id": f"c{1 + f % 30}-fact-{f}", "chapterId": f"c{1 + f % 30}", "chapterTitle": f"Chapter {1 + f % 30}",
                      "filePath": f"src/module{f % 40}/file{f % 200}.rs", "startLine": f % 300, "endLine": f % 300 + 8,
                      "paragraphId": f"c1#block-{f}", "contextSnippet": f"the handler {f} runs in the loop"}
                     for f in range(3000)]}, open(os.path.join(book, "knowledge", "fact-map.json"), "w"))
json.dump({"links": [{"filePath": f"src/module{s % 40}/file{s % 200}.rs", "name": f"handler_{s}", "kind": "function",
                      "startLine": s % 300, "endLine": s % 300 + 12, "chapterIds": ["c1", "c2"], "factIds": [f"c1-fact-{s}"]}
                     for s in range(4000)]}, open(os.path.join(book, "knowledge", "book-links.json"), "w"))
json.dump({"learningPath": [{"id": f"s{s}", "title": f"Step {s}: a handler", "kind": "read", "reason": "because",
                             "keyConcepts": ["loop", "handler"]} for s in range(100)]},
          open(os.path.join(book, "project-map.json"), "w"))
json.dump({"explains": [{"id": f"e{e}", "projectId": "p", "symbolName": f"handler_{e}", "filePath": f"src/f{e}.rs",
                         "architectureContext": "context " * 40, "responsibility": "handles events " * 20,
                         "codeDeepDive": "deep " * 200, "designRationale": "why " * 100, "updatedAt": "t",
                         "lineByLine": [{"lineNumber": l, "sourceLine": "x", "explanation": "y"} for l in range(20)]}
                        for e in range(300)]}, open(os.path.join(book, "knowledge", "four-layer-explains.json"), "w"))
PY
book="$books/project0/book0"

source "$(dirname "$0")/lib/measure.sh"

measure "list_books_command (200 books)" list_books_command
measure "search_book_command (60000 lines, every line matches)" search_book_command \
  "{\"bookPath\": \"$book\", \"query\": \"Event Loop\"}"
measure "search_book_command (60000 lines, no line matches)" search_book_command \
  "{\"bookPath\": \"$book\", \"query\": \"nowhere\"}"
measure "search_unified_knowledge_command (all sources, ~8000 hits)" search_unified_knowledge_command \
  "{\"bookPath\": \"$book\", \"query\": \"handler\"}"
measure "search_unified_knowledge_command (all sources, no hit)" search_unified_knowledge_command \
  "{\"bookPath\": \"$book\", \"query\": \"zzz\"}"
measure "query_file_knowledge_command (3000 facts, 4000 links)" query_file_knowledge_command \
  "{\"bookPath\": \"$book\", \"filePath\": \"src/module1/file1.rs\"}"
measure "save_four_layer_explain_command (store of 300 records)" save_four_layer_explain_command \
  "{\"bookPath\": \"$book\", \"record\": {\"id\": \"n\", \"projectId\": \"p\", \"symbolName\": \"new\", \"filePath\": \"f\", \"architectureContext\": \"a\", \"responsibility\": \"r\", \"codeDeepDive\": \"c\", \"designRationale\": \"d\", \"updatedAt\": \"t\"}}"
