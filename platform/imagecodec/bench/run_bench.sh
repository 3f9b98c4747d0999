#!/bin/bash
# Side-by-side timings on one 2-megapixel card photo: our codec and pixel algorithms
# (build/bench/imagecodec_bench) next to libjpeg-turbo's tjbench and djpeg and Pillow.
# usage: run_bench.sh [build folder]
set -euo pipefail
build=${1:-build}
bench=$build/bench/imagecodec_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photo=$work/card.jpg

/usr/bin/python3 - "$photo" <<'PY'
import random, sys
from PIL import Image, ImageDraw, ImageFilter
w, h = 1632, 1224          # 2.0 megapixels
rng = random.Random(3)
im = Image.new("RGB", (w, h))
im.putdata([(190 + (x * 50) // w, 185 + (y * 40) // h, 170 + ((x + y) * 30) // (w + h))
            for y in range(h) for x in range(w)])
d = ImageDraw.Draw(im)
d.ellipse([100, 80, 380, 360], fill=(200, 30, 40))
for i in range(14):
    y = 420 + i * 52
    d.rectangle([160, y, 160 + rng.randrange(500, 1300), y + 18], fill=(25, 25, 35))
im = im.filter(ImageFilter.GaussianBlur(1.2))
noise = Image.effect_noise((w, h), 12).convert("RGB")
im = Image.blend(im, noise, 0.08)
im.save(sys.argv[1], quality=90, dpi=(300, 300))
PY

echo "== photo: $(/usr/bin/python3 -c "from PIL import Image; im=Image.open('$photo'); print(im.size, im.mode)") $(stat -c %s "$photo") bytes"

echo "== ours (Google Benchmark)"
CARD_BENCH_PHOTO=$photo "$bench" --benchmark_min_time=1 2>/dev/null | grep -E "^BM_|^Bench"

if [ -x /usr/bin/tjbench ]; then
  echo "== tjbench (libjpeg-turbo's own decode)"
  (cd "$work" && /usr/bin/tjbench card.jpg -benchtime 3 -warmup 1 -quiet 2>&1 | tail -3)
fi

echo "== djpeg (decode to BMP in memory-backed /dev/null, 20 runs)"
start=$(date +%s.%N)
for _ in $(seq 20); do /usr/bin/djpeg -bmp -outfile /dev/null "$photo"; done
end=$(date +%s.%N)
/usr/bin/python3 -c "print('djpeg: %.2f ms a decode (process start included)' % (($end - $start) * 1000 / 20))"

echo "== Pillow"
/usr/bin/python3 - "$photo" <<'PY'
import sys, timeit
from PIL import Image
path = sys.argv[1]
data = open(path, "rb").read()
import io
def decode():
    im = Image.open(io.BytesIO(data)); im.load(); return im
im = decode()
def best(fn, n=10):
    return min(timeit.repeat(fn, number=1, repeat=n)) * 1000
print("Pillow decode         %.2f ms" % best(decode))
print("Pillow quarter turn   %.2f ms" % best(lambda: im.transpose(Image.Transpose.ROTATE_270)))
print("Pillow grey + point   %.2f ms" % best(lambda: im.convert("L").point(lambda v: 255 if v >= 128 else 0, "1")))
def thumb():
    t = Image.open(io.BytesIO(data)); t.thumbnail((200, 200)); return t
print("Pillow thumbnail 200  %.2f ms" % best(thumb))
PY
