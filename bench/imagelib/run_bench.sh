#!/bin/bash
# The image library's timings beside OpenCV's on an A4 page at 300 dpi drawn by Pillow, on one
# core (as the recognition benchmark runs).
# usage: run_bench.sh [--core N] [build folder] [benchmark arguments...]
set -euo pipefail
core=0
if [ "${1:-}" = --core ]; then core="$2"; shift 2; fi
build=${1:-build}
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
page=$work/page.png
text=$work/text.png

/usr/bin/python3 - "$page" <<'PY'
import random, sys
from PIL import Image, ImageDraw, ImageFilter
w, h = 2480, 3508          # A4 at 300 dpi
rng = random.Random(7)
im = Image.new("RGB", (w, h), (246, 244, 238))
d = ImageDraw.Draw(im)
d.ellipse([1800, 200, 2200, 600], fill=(200, 40, 50))
d.rectangle([150, 150, 1400, 420], fill=(40, 70, 150))
for i in range(70):
    y = 600 + i * 40
    x = 200
    while x < 2250:
        n = rng.randrange(40, 220)
        d.rectangle([x, y, min(x + n, 2280), y + 22], fill=(20 + rng.randrange(30),) * 3)
        x += n + rng.randrange(20, 60)
im = im.filter(ImageFilter.GaussianBlur(1.0))
im = Image.blend(im, Image.effect_noise((w, h), 14).convert("RGB"), 0.06)
im.save(sys.argv[1], dpi=(300, 300))
PY

# A 1-bit text page for the component, run and page operations.
/usr/bin/python3 - "$text" <<'PY'
import random, sys
from PIL import Image, ImageDraw, ImageFont
w, h = 2480, 3508
font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 42)
words = "the of and card name office phone street company manager email address city mobile".split()
rng = random.Random(5)
im = Image.new("L", (w, h), 255)
d = ImageDraw.Draw(im)
for y in range(300, 3150, 70):
    line = ""
    while d.textlength(line, font=font) < w - 600:
        line = (line + " " + rng.choice(words)).strip()
    d.text((250, y), line, font=font, fill=0)
im.point(lambda v: 0 if v < 128 else 255).convert("1", dither=Image.Dither.NONE).save(sys.argv[1], dpi=(300, 300))
PY

pin=()
if command -v taskset > /dev/null; then pin=(taskset -c "$core"); fi
CARD_BENCH_PAGE=$page CARD_BENCH_TEXT_PAGE=$text "${pin[@]}" "$build/bench/imagelib_bench" "$@"
