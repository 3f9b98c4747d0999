#!/bin/bash
# The capture graph's still path and preview scaling (build/bench/capture_graph_bench) beside
# Pillow's crop + nearest resize + save(..., 'BMP') of the same frames, on two cores.
# usage: run_bench.sh [build folder]
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=${BENCH_CORES:-0,1}

echo "== ours (Google Benchmark, cores $cores)"
CARD_BENCH_DIR=$work taskset -c "$cores" "$build/bench/capture_graph_bench" --benchmark_min_time=0.5 \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "^BM_.*(median|stddev)"

echo "== Pillow (cores $cores)"
CARD_BENCH_DIR=$work taskset -c "$cores" /usr/bin/python3 - <<'PY'
import os, timeit
from PIL import Image
work = os.environ["CARD_BENCH_DIR"]
def frame(w, h):
    stride = (w * 3 + 3) // 4 * 4
    data = bytes((i * 7 + (i >> 12)) & 255 for i in range(stride * h))
    return Image.frombuffer("RGB", (w, h), data, "raw", "BGR", stride, -1)
def median(fn, n=50):
    times = sorted(timeit.repeat(fn, number=1, repeat=n))
    return times[len(times) // 2] * 1000
for (w, h, box, size) in [(1280, 1024, (0, 112, 1280, 912), (1280, 800)),
                          (1600, 1200, (0, 112, 1600, 1088), (1600, 1000))]:
    im = frame(w, h)
    im.load()
    path = os.path.join(work, "pillow_still.bmp")
    still = lambda: im.crop(box).resize(size, Image.NEAREST).save(path, "BMP")
    ph = int(400 / (w / h))
    preview = lambda: im.resize((400, ph), Image.NEAREST)
    print("Pillow still %dx%d     median %.3f ms" % (w, h, median(still)))
    print("Pillow preview %dx%d   median %.3f ms" % (w, h, median(preview, 400)))
PY
