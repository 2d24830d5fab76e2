#!/usr/bin/env python3
"""Writes a deterministic source tree for the scan benchmark.

Mixed languages, sizes and depths like a large monorepo: mostly small and medium source files,
some Markdown and JSON, a few files above the 512 KiB counting limit, assets the walk filter
rejects, and an ignored dependency folder. The same seed gives the same tree, byte for byte.
"""

import argparse
import os
import random

EXTENSIONS = [
    ("ts", 18), ("tsx", 6), ("js", 8), ("py", 10), ("go", 6), ("rs", 6), ("java", 5), ("c", 5),
    ("h", 5), ("cpp", 6), ("hpp", 2), ("cs", 3), ("kt", 2), ("rb", 2), ("swift", 1), ("php", 1),
    ("md", 5), ("json", 4), ("yaml", 2), ("txt", 1), ("css", 1), ("png", 1),
]
TOP_FOLDERS = ["src", "server", "client", "core", "services", "docs", "tests", "scripts", "apps", "shared"]
WORDS = ["alpha", "beta", "gamma", "delta", "render", "parse", "index", "store", "model", "view", "query",
         "cache", "event", "token", "state", "route", "handler", "buffer", "stream", "config"]


def line_pool(rng):
    lines = []
    for _ in range(4096):
        indent = " " * (2 * rng.randint(0, 4))
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(0, 12)))
        lines.append(f"{indent}{words}\n" if rng.random() > 0.08 else "\n")
    return lines


def file_text(rng, pool, size):
    parts = []
    total = 0
    start = rng.randrange(len(pool))
    i = start
    while total < size:
        line = pool[i % len(pool)]
        parts.append(line)
        total += len(line)
        i += 1
    return "".join(parts)[:size]


def file_size(rng, index):
    if index % 20000 == 7:
        return rng.randint(1_000_000, 8_000_000)  # a few large files, estimated rather than read
    roll = rng.random()
    if roll < 0.10:
        return rng.randint(0, 400)
    if roll < 0.86:
        return rng.randint(400, 12_000)
    if roll < 0.99:
        return rng.randint(12_000, 60_000)
    return rng.randint(60_000, 400_000)


def folder_list(rng, count):
    """A random tree of folders, about a dozen files to a folder as in real projects."""
    folders = list(TOP_FOLDERS)
    while len(folders) < count:
        parent = rng.choice(folders)
        if parent.count("/") >= 8:
            continue
        folders.append(f"{parent}/{rng.choice(WORDS)}{len(folders)}")
    return folders


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--files", type=int, default=100_000)
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    pool = line_pool(rng)
    names, weights = zip(*EXTENSIONS)
    os.makedirs(args.root, exist_ok=True)
    with open(os.path.join(args.root, "package.json"), "w") as out:
        out.write('{"dependencies": {"react": "18", "typescript": "5"}}\n')
    with open(os.path.join(args.root, "README.md"), "w") as out:
        out.write("# Benchmark tree\n")

    ignored = args.files // 50  # a dependency folder the walk must not enter
    folders = folder_list(rng, max(len(TOP_FOLDERS), args.files // 12))
    for index in range(args.files):
        if index < ignored:
            folder = os.path.join("node_modules", f"pkg{index % 97}", "dist")
            extension = "js"
        else:
            folder = rng.choice(folders)
            extension = rng.choices(names, weights)[0]
        path = os.path.join(args.root, folder, f"{rng.choice(WORDS)}_{index}.{extension}")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as out:
            out.write(file_text(rng, pool, file_size(rng, index)))


if __name__ == "__main__":
    main()
