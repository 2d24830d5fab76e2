#!/usr/bin/env bash
# Symbols benchmark (run by hand, not part of the test run): prints figures, asserts nothing.
#
#   bench/symbols/run.sh [--verbose] [--invoke PATH]
#
# Lays the fixtures (a Go program, a Rust crate, a TypeScript library, a Python package, a C++ file
# and a generated 10,000-line C server file) in a temporary folder, lists each file's symbols through
# the real dispatcher (read_source_file_command in lanternfly-invoke) and compares them with the
# declarations that each language's own parser finds (compare.mjs). Per language it prints the
# declarations found of all, the listed symbols that are declarations, and the names, kinds, first
# and last lines that are exact. --verbose lists every difference; --invoke measures another build.
# Targets: found ≥ 97 %, listed are declarations ≥ 99 %, names 100 %, last lines ≥ 97 %, none early.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${LANTERNFLY_BUILD_DIR:-$repo/build}"
invoke="$build/backend/lanternfly-invoke"
flags=()
while [ $# -gt 0 ]; do
  case "$1" in
    --verbose) flags+=(--verbose); shift ;;
    --invoke) invoke="$2"; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

if [ ! -x "$invoke" ]; then
  echo "building lanternfly-invoke in $build" >&2
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$build" lanternfly-invoke >/dev/null
fi
for package in web-tree-sitter tree-sitter-go tree-sitter-rust tree-sitter-c tree-sitter-cpp typescript; do
  [ -d "$repo/node_modules/$package" ] || { echo "needs the npm package $package: run npm ci" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -R "$here/fixtures/." "$work/"
mkdir -p "$work/c"
python3 "$here/generate_c.py" "$work/c/srv.c"
cd "$repo"
node "$here/compare.mjs" "$invoke" "$work" "${flags[@]}"
