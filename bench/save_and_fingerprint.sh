#!/usr/bin/env bash
# Prints, side by side, what a chapter save and the change check cost on a large tree against their
# yardsticks: a second save of a 25-chapter book over 20,000 files / 320 MB vs the same save over a
# 200-file tree; the change check on the unchanged large tree vs `find | xargs stat` of its files;
# and, after every file's content changed, the change check vs `cat` of the files into
# `openssl dgst -sha256`. Every figure is the median of the runs, warm page cache.
# LARGE_FILES sets the large tree's number of 16 KiB files (5000 gives an 80 MB tree).
# Usage: [LARGE_FILES=20000] bench/save_and_fingerprint.sh [build-dir] [runs]
set -euo pipefail
build="${1:-build}"
runs="${2:-5}"
large_files="${LARGE_FILES:-20000}"
large_mb=$(( large_files * 16 / 1024 ))
invoke="$(cd "$build" && pwd)/backend/lanternfly-invoke"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$HOME"

# Two trees of 16 KiB Rust files in folders of 100: 20,000 files and 200 files.
python3 - "$work" "$large_files" <<'PY'
import os, sys
work = sys.argv[1]
def function(i):
    return f"pub fn item_{i}(x: u32) -> u32 {{\n" + "    let y = x + 1;\n" * 12 + "    y\n}\n\n"
body = "".join(function(i) for i in range(64))
block = (body * (16384 // len(body) + 1))[:16384]
for name, count in (("large", int(sys.argv[2])), ("small", 200)):
    for f in range(count):
        folder = os.path.join(work, name, "src", f"dir{f // 100}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"file{f}.rs"), "w") as out:
            out.write(block)
PY
# Files written in the last two seconds are not trusted by their stamps yet (their time stamp may
# not change with a second write); a checked-out tree is older than that. It is also on the disk
# already: otherwise the first save's flushed writes wait for 320 MB of the tree to be written back.
sync
sleep 2.5

median_ms() {  # runs a command `runs` times, prints the median wall time in ms
  local times=() start end
  for _ in $(seq "$runs"); do
    start="$(date +%s%N)"
    "$@" >/dev/null 2>&1
    end="$(date +%s%N)"
    times+=("$(( (end - start) / 1000000 ))")
  done
  local sorted=($(printf '%s\n' "${times[@]}" | sort -n))
  echo "${sorted[$(( runs / 2 ))]}"
}

answer_ms() {  # median ms until the command's answer is printed (work after the answer not counted)
  python3 - "$runs" "$@" <<'PY'
import os, subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(runs):
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    os.read(process.stdout.fileno(), 1)
    times.append((time.monotonic() - start) * 1000)
    process.stdout.read()
    process.wait()
print(int(sorted(times)[runs // 2]))
PY
}

chapter_text() {  # 20 citations into the tree for chapter $1
  local c="$1" text="" i
  local f
  for i in $(seq 0 19); do
    f=$(( (c * 20 + i) % 200 ))
    text+="Claim $i [FACT:src/dir$(( f / 100 ))/file$f.rs:3-6]. "
  done
  echo "$text"
}

make_book() {  # a 25-chapter book over tree $1, every chapter saved once; prints the book folder
  local tree="$work/$1" chapters="[" c
  for c in $(seq 1 25); do chapters+="{\"id\":\"c$c\",\"order\":$c,\"title\":\"C$c\",\"keyFiles\":[\"src/dir0/file$c.rs\"]},"; done
  chapters="${chapters%,}]"
  local book
  book="$("$invoke" save_book_outline_command \
    "{\"sourcePath\":\"$tree\",\"meta\":{\"id\":\"bench-$1\",\"title\":\"B\",\"sourcePath\":\"$tree\"},\"outline\":{\"chapters\":$chapters},\"glossary\":{}}" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["bookPath"])')"
  for c in $(seq 1 25); do
    "$invoke" save_chapter_command "{\"bookPath\":\"$book\",\"chapterId\":\"c$c\",\"order\":$c,\"title\":\"C$c\",\"content\":\"$(chapter_text "$c")\"}" >/dev/null
  done
  echo "$book"
}

save_again() {  # $1 book: saves chapter 7 again
  "$invoke" save_chapter_command "{\"bookPath\":\"$1\",\"chapterId\":\"c7\",\"order\":7,\"title\":\"C7\",\"content\":\"$(chapter_text 7)\"}"
}

large_book="$(make_book large)"
small_book="$(make_book small)"
save_args() {
  echo "{\"bookPath\":\"$1\",\"chapterId\":\"c7\",\"order\":7,\"title\":\"C7\",\"content\":\"$(chapter_text 7)\"}"
}
save_large="$(answer_ms "$invoke" save_chapter_command "$(save_args "$large_book")")"
save_small="$(answer_ms "$invoke" save_chapter_command "$(save_args "$small_book")")"
# The save's whole work, the index and manifest update after its answer included.
full_large="$(median_ms save_again "$large_book")"
full_small="$(median_ms save_again "$small_book")"

check() { "$invoke" detect_incremental_changes_command "{\"bookPath\":\"$large_book\",\"sourcePath\":\"$work/large\"}"; }
stat_all() { find "$work/large" -type f -print0 | xargs -0 stat >/dev/null; }
digest_all() { find "$work/large" -type f -print0 | xargs -0 cat | openssl dgst -sha256; }
check_unchanged="$(median_ms check)"
stat_ms="$(median_ms stat_all)"

# Every file's content changes (same size, new time): the check must read the whole tree.
python3 - "$work/large" <<'PY'
import os, sys
for folder, _, files in os.walk(sys.argv[1]):
    for name in files:
        path = os.path.join(folder, name)
        with open(path, "r+b") as f:
            f.write(b"// changed\n")
PY
check_changed="$(median_ms check)"
digest_ms="$(median_ms digest_all)"

ratio() { python3 -c "print(f'{$1 / max($2, 1):.2f}x')"; }
printf '%-62s %8s %8s %7s\n' "" "ours" "yardstick" "ratio"
printf '%-62s %6d ms %6d ms %7s\n' "second save answered, 25 chapters: $large_mb MB tree vs 200 files" \
  "$save_large" "$save_small" "$(ratio "$save_large" "$save_small")"
printf '%-62s %6d ms %6d ms %7s\n' "  the same with the index update after the answer" \
  "$full_large" "$full_small" "$(ratio "$full_large" "$full_small")"
printf '%-62s %6d ms %6d ms %7s\n' "change check, unchanged tree vs find | xargs stat" \
  "$check_unchanged" "$stat_ms" "$(ratio "$check_unchanged" "$stat_ms")"
printf '%-62s %6d ms %6d ms %7s\n' "change check, every file changed vs cat | openssl dgst -sha256" \
  "$check_changed" "$digest_ms" "$(ratio "$check_changed" "$digest_ms")"
