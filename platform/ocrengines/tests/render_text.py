#!/usr/bin/python3
"""Renders text with DejaVu Sans onto a white page for the recognition tests.

usage: render_text.py OUT WIDTH HEIGHT [--rotate DEG] [--invert] [--font PATH] ITEM...
ITEM is "x,y,size,text". OUT ending in .pbm gives a 1-bit page (1 = black, packed rows),
.pgm an 8-bit grey page. --rotate turns the page about its centre (white fill).
"""
import sys
from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def main(argv):
    out, width, height = argv[0], int(argv[1]), int(argv[2])
    rotate, invert, font, items = 0.0, False, FONT, []
    rest = argv[3:]
    while rest:
        arg = rest.pop(0)
        if arg == "--rotate":
            rotate = float(rest.pop(0))
        elif arg == "--invert":
            invert = True
        elif arg == "--font":
            font = rest.pop(0)
        else:
            items.append(arg)
    page = Image.new("L", (width, height), 255)
    draw = ImageDraw.Draw(page)
    for item in items:
        x, y, size, text = item.split(",", 3)
        draw.text((int(x), int(y)), text, fill=0, font=ImageFont.truetype(font, int(size)))
    if rotate:
        page = page.rotate(rotate, resample=Image.BILINEAR, fillcolor=255)
    if invert:
        page = page.point(lambda v: 255 - v)
    if out.endswith(".pbm"):
        page = page.point(lambda v: 255 if v >= 128 else 0).convert("1")
    page.save(out)


if __name__ == "__main__":
    main(sys.argv[1:])
