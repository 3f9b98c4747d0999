#!/usr/bin/python3
"""A plain, slow reference of the block-threshold binarisation, written from its description.

usage: block_threshold_reference.py <in.pgm> <out.raw>
Reads a binary PGM (P5) grey picture and writes one byte a pixel, 1 for ink, rows top first.
"""
import sys

data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
W, H = int(parts[1]), int(parts[2])
pix = parts[4][: W * H]
G = [list(pix[y * W:(y + 1) * W]) for y in range(H)]

Q = [[2113, 1807, 1056, 234], [1807, 1549, 915, 211], [1056, 915, 540, 117], [234, 211, 117, 23]]
BW, BH = (W + 7) // 8, (H + 7) // 8
lo = [[0] * BW for _ in range(BH)]
hi = [[0] * BW for _ in range(BH)]

if H > 6:
    for y in range(3, H - 3):
        br = (y - 3) // 8
        if (y - 3) % 8 == 0:
            lo[br] = [255] * BW
            hi[br] = [0] * BW
        for x in range(W):
            s = 0
            edge = x < 3 or x > W - 4
            for dy in range(-3, 4):
                for dx in range(-3, 4):
                    if not edge and (dx + dy) % 2:
                        continue
                    cx = min(max(x + dx, 0), W - 1)
                    s += Q[abs(dy)][abs(dx)] * G[y + dy][cx]
            S = min(s >> (15 if edge else 14), 255)
            bc = x // 8
            lo[br][bc] = min(lo[br][bc], S)
            hi[br][bc] = max(hi[br][bc], S)

grid = [[(lo[r][c] + hi[r][c]) // 2 if hi[r][c] - lo[r][c] > 40 else 0 for c in range(BW)] for r in range(BH)]
for p in range(1, 101):
    new = [row[:] for row in grid]
    changed = False
    for r in range(BH):
        for c in range(BW):
            if p > 2 and grid[r][c]:
                continue
            vals = [grid[rr][cc] for rr in range(max(0, r - 1), min(BH, r + 2))
                    for cc in range(max(0, c - 1), min(BW, c + 2)) if grid[rr][cc]]
            if len(vals) >= 2:
                new[r][c] = (sum(vals) + len(vals) // 2) // len(vals)
                changed = True
    grid = new
    if not changed:
        break
grid = [[v if v else 128 for v in row] for row in grid]

out = bytearray(W * H)
for y in range(1, H - 1):
    for x in range(W):
        def col(i):
            return G[y - 1][i] + 2 * G[y][i] + G[y + 1][i]
        left = col(x - 1) if x > 0 else col(1 if W > 1 else 0)
        right = col(x + 1) if x < W - 1 else col(W - 2 if W > 1 else 0)
        if left + 2 * col(x) + right < 16 * grid[y // 8][x // 8]:
            out[y * W + x] = 1
open(sys.argv[2], "wb").write(bytes(out))
