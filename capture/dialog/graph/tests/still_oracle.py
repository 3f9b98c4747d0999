"""Checks a still against Pillow's crop and nearest resize of the whole frame.

usage: still_oracle.py FRAME.bmp STILL.bmp   (exit 0 when the pixels agree)
"""
import sys

from PIL import Image

frame = Image.open(sys.argv[1]).convert("RGB")
still = Image.open(sys.argv[2]).convert("RGB")
w, h = frame.size
if h == 1024:
    expected = frame.crop((0, 112, w, 912)).resize((1280, 800), Image.NEAREST)
elif (w, h) == (1600, 1200):
    expected = frame.crop((0, 112, 1600, 1088)).resize((1600, 1000), Image.NEAREST)
else:
    expected = frame
if still.size != expected.size:
    print("size", still.size, "expected", expected.size)
    sys.exit(1)
if still.tobytes() != expected.tobytes():
    print("pixels differ")
    sys.exit(1)
