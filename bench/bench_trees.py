#!/usr/bin/env python3
"""Builds the benchmark's source trees and changes a fixed share of their files.

  bench_trees.py make startup|small|large|flat DIR SCALE   writes DIR and DIR.files (the file list)
  bench_trees.py change DIR ROUND                          rewrites 1% of the files of DIR

The content is made of repeated bytes behind a per-file header: random data would
cost more time to make than the copies it is there to feed, and no tool here looks
at how compressible a file is. Everything is seeded, so two runs build the same
trees.
"""
import os
import random
import sys

KIB = 1024
MIB = 1024 * KIB
# Rewritten files get this time plus one hour per round: far beyond any tool's
# time tolerance, and never the time the file had before.
CHANGE_BASE_TIME = 1_700_000_000
HEADER = 64

PATTERN = memoryview(bytes(range(256)) * (4 * MIB // 256))


def header(text):
    raw = text.encode()[: HEADER - 1] + b"\n"
    return raw.ljust(HEADER, b".")


def write_file(path, size, tag):
    head = header(tag)
    with open(path, "wb") as f:
        if size <= HEADER:
            f.write(head[:size])
            return
        f.write(head)
        left = size - HEADER
        while left > 0:
            n = min(left, len(PATTERN))
            f.write(PATTERN[:n])
            left -= n


def scaled(count, scale, minimum=1):
    return max(minimum, round(count * scale))


def make_small(root, scale, rng):
    # Folders hang below a random earlier folder (or the root), which gives a mix
    # of shallow and deep paths; depth is capped so paths stay readable.
    n_dirs = scaled(2000, scale)
    n_files = scaled(50_000, scale)
    dirs = [("", 0)]
    for i in range(n_dirs):
        parent, depth = dirs[0] if rng.random() < 0.08 else rng.choice(dirs)
        if depth >= 8:
            parent, depth = dirs[0]
        rel = os.path.join(parent, "dir%04d" % i)
        os.mkdir(os.path.join(root, rel))
        dirs.append((rel, depth + 1))
    exts = [".txt", ".dat", ".jpg", ".c", ".log", ""]
    files = []
    for i in range(n_files):
        d = rng.choice(dirs)[0]
        name = ("." if rng.random() < 0.01 else "") + "file%05d%s" % (i, rng.choice(exts))
        rel = os.path.join(d, name)
        write_file(os.path.join(root, rel), rng.randint(1 * KIB, 8 * KIB), rel)
        files.append(rel)
    return files


def make_large(root, scale, rng):
    files = []
    for i in range(scaled(20, scale)):
        rel = "large%02d.bin" % i
        write_file(os.path.join(root, rel), 50 * MIB, rel)
        files.append(rel)
    return files


def make_flat(root, scale, rng):
    os.mkdir(os.path.join(root, "flat"))
    files = []
    for i in range(scaled(200_000, scale)):
        rel = os.path.join("flat", "f%06d.txt" % i)
        write_file(os.path.join(root, rel), rng.randint(256, 2 * KIB), rel)
        files.append(rel)
    return files


def make_startup(root, scale, rng):
    # One file, whatever the scale: what is left to time is the start and the end.
    rel = "one.txt"
    write_file(os.path.join(root, rel), 4 * KIB, rel)
    return [rel]


def make(kind, root, scale):
    makers = {"startup": make_startup, "small": make_small, "large": make_large, "flat": make_flat}
    os.makedirs(root)
    files = makers[kind](root, scale, random.Random(kind))
    with open(root + ".files", "w") as f:
        f.write("\n".join(files) + "\n")


def change(root, round_no):
    with open(root + ".files") as f:
        files = f.read().split()
    # The same files every round, so each run of each tool finds exactly this
    # share changed, whatever ran before it.
    k = max(1, round(len(files) * 0.01))
    stamp = CHANGE_BASE_TIME + 3600 * (round_no + 1)
    for i in range(k):
        path = os.path.join(root, files[i * len(files) // k])
        with open(path, "r+b") as f:
            f.write(header("round %d %s" % (round_no, path))[: os.fstat(f.fileno()).st_size])
        os.utime(path, (stamp, stamp))
    print(k)


def main(argv):
    if len(argv) == 5 and argv[1] == "make":
        make(argv[2], argv[3], float(argv[4]))
    elif len(argv) == 4 and argv[1] == "change":
        change(argv[2], int(argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
