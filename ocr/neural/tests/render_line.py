#!/usr/bin/python3
"""Renders one line of text in black on white for the line reader's tests.

usage: render_line.py OUT.pgm FONT SIZE TEXT
The line gets a white margin of a quarter of SIZE around the text's ink box.
"""
import sys
from PIL import Image, ImageDraw, ImageFont


def main(out, font, size, text):
    size = int(size)
    f = ImageFont.truetype(font, size)
    left, top, right, bottom = f.getbbox(text)
    m = size // 4
    line = Image.new('L', (right - left + 2 * m, bottom - top + 2 * m), 255)
    ImageDraw.Draw(line).text((m - left, m - top), text, fill=0, font=f)
    line.save(out)


if __name__ == '__main__':
    main(*sys.argv[1:5])
