#!/usr/bin/python3
"""Independent reference for the toolbox tests: labels, runs and profiles of a 0/1 image.

The image file holds "width height" and then one line of 0/1 characters per row.
  reference.py cc <4|8> <image> <out>           one line per component: left top right bottom pixels
  reference.py runs <image> <out> l t r b value  "R y s e s e ..." per row, "C x s e ..." per column
  reference.py proj <image> <out> l t r b        "ROWS n n ..." and "COLS n n ..."
  reference.py batch <jobs>                      one of the commands above per line of <jobs>
"""
import sys

import numpy as np
from scipy import ndimage


def load(path):
    with open(path) as f:
        w, h = map(int, f.readline().split())
        rows = [f.readline().strip() for _ in range(h)]
    img = np.array([[c == "1" for c in r] for r in rows], dtype=bool).reshape(h, w)
    return img


def runs_of(line):
    padded = np.concatenate(([False], line, [False])).astype(np.int8)
    d = np.diff(padded)
    starts = np.flatnonzero(d == 1)
    ends = np.flatnonzero(d == -1)
    return list(zip(starts.tolist(), ends.tolist()))


def main():
    if sys.argv[1] == "batch":
        with open(sys.argv[2]) as f:
            for line in f:
                if line.strip():
                    run(line.split())
    else:
        run(sys.argv[1:])


def run(argv):
    argv = [None] + argv
    cmd = argv[1]
    if cmd == "cc":
        conn = int(argv[2])
        img = load(argv[3])
        structure = np.ones((3, 3), bool) if conn == 8 else ndimage.generate_binary_structure(2, 1)
        labels, n = ndimage.label(img, structure=structure)
        counts = ndimage.sum_labels(img, labels, index=np.arange(1, n + 1)) if n else []
        out = []
        for i, sl in enumerate(ndimage.find_objects(labels)):
            ys, xs = sl
            out.append((xs.start, ys.start, xs.stop, ys.stop, int(counts[i])))
        with open(argv[4], "w") as f:
            for c in sorted(out):
                f.write("%d %d %d %d %d\n" % c)
    elif cmd == "runs":
        img = load(argv[2])
        l, t, r, b, v = map(int, argv[4:9])
        sub = img[t:b, l:r] == bool(v)
        with open(argv[3], "w") as f:
            for y in range(sub.shape[0]):
                f.write("R %d%s\n" % (t + y, "".join(" %d %d" % (s + l, e + l) for s, e in runs_of(sub[y, :]))))
            for x in range(sub.shape[1]):
                f.write("C %d%s\n" % (l + x, "".join(" %d %d" % (s + t, e + t) for s, e in runs_of(sub[:, x]))))
    elif cmd == "proj":
        img = load(argv[2])
        l, t, r, b = map(int, argv[4:8])
        sub = img[t:b, l:r].astype(np.int64)
        with open(argv[3], "w") as f:
            f.write("ROWS" + "".join(" %d" % v for v in sub.sum(axis=1)) + "\n")
            f.write("COLS" + "".join(" %d" % v for v in sub.sum(axis=0)) + "\n")
    else:
        sys.exit(2)


if __name__ == "__main__":
    main()
