#!/usr/bin/python3
"""Writes pictures with Pillow, an independent codec, and the pixels Pillow reads back.

usage: make_fixtures.py <folder>
For every picture <name> it writes <name> (the file) and <name>.rgb (Pillow's pixels as
RGB rows, transparent pixels composited on white) and a line in manifest.txt:
    <name> <width> <height> <dpi x> <dpi y> <frames>
"""
import random
import sys
from pathlib import Path

from PIL import Image, ImageDraw

out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
rng = random.Random(7)
manifest = []


def noise_rgb(w, h):
    im = Image.new("RGB", (w, h))
    im.putdata([(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(w * h)])
    return im


def card(w, h):
    """A small card-like picture: paper gradient, dark text strokes, a coloured logo."""
    im = Image.new("RGB", (w, h))
    im.putdata([(200 + x * 40 // w, 205 + y * 30 // h, 190 + (x + y) * 20 // (w + h))
                for y in range(h) for x in range(w)])
    d = ImageDraw.Draw(im)
    d.rectangle([w // 10, h // 8, w // 4, h // 3], fill=(180, 20, 30))
    for i in range(5):
        y = h // 2 + i * h // 12
        d.line([(w // 8, y), (w * 7 // 8, y)], fill=(20, 20, 30), width=2)
        d.text((w // 3, y - h // 20), "Name %d" % i, fill=(10, 10, 10))
    return im


def composite_on_white(im):
    if im.mode in ("RGBA", "LA", "PA") or (im.mode == "P" and "transparency" in im.info):
        rgba = im.convert("RGBA")
        px = [(((r * a + 255 * (255 - a) + 127) // 255), ((g * a + 255 * (255 - a) + 127) // 255),
               ((b * a + 255 * (255 - a) + 127) // 255)) for (r, g, b, a) in rgba.getdata()]
        rgb = Image.new("RGB", im.size)
        rgb.putdata(px)
        return rgb
    return im.convert("RGB")


def save(name, im, dpi=None, frames=1, **kw):
    path = out / name
    if dpi:
        kw["dpi"] = dpi
    im.save(path, **kw)
    back = Image.open(path)
    back.seek(0)
    back.load()
    (out / (name + ".rgb")).write_bytes(composite_on_white(back).tobytes())
    dx, dy = dpi if dpi else (0, 0)
    manifest.append("%s %d %d %d %d %d" % (name, back.size[0], back.size[1], dx, dy, frames))


base = card(61, 37)
grey = base.convert("L")
bits = grey.point(lambda v: 255 if v > 128 else 0).convert("1", dither=Image.Dither.NONE)
pal = base.convert("P", palette=Image.Palette.ADAPTIVE, colors=16)
pal256 = noise_rgb(29, 17).convert("P", palette=Image.Palette.ADAPTIVE, colors=200)
rgba = base.convert("RGBA")
rgba.putdata([(r, g, b, (x * 255) // 60) for (r, g, b, _), x in zip(rgba.getdata(), [i % 61 for i in range(61 * 37)])])

save("rgb.bmp", base, dpi=(600, 150))
save("grey.bmp", grey)
save("bits.bmp", bits)
save("pal.bmp", pal)
save("rgb.png", base, dpi=(300, 300))
save("grey.png", grey)
save("bits.png", bits)
save("pal.png", pal256)
save("alpha.png", rgba)
save("rgb.gif", base)
save("grey.gif", grey)
save("bits.gif", bits)
save("rgb.tif", base, dpi=(200, 200))
save("grey.tif", grey)
save("bits_g4.tif", bits, compression="group4")
save("bits_raw.tif", bits)
save("pal.tif", pal)
save("rgb_lzw.tif", base, compression="tiff_lzw")
save("rgba.tif", rgba)
save("rgb.jpg", base, dpi=(600, 150), quality=90)
save("grey.jpg", grey, quality=85)
save("progressive.jpg", base, quality=80, progressive=True)
save("sub420.jpg", card(64, 48), quality=75, subsampling=2)

# Several frames.
pages = [base, base.transpose(Image.Transpose.ROTATE_180), grey.convert("RGB")]
pages[0].save(out / "pages.tif", save_all=True, append_images=pages[1:])
manifest.append("pages.tif 0 0 0 0 3")
(out / "pages.tif.rgb").write_bytes(b"")
frames = [pal, pal.transpose(Image.Transpose.FLIP_LEFT_RIGHT)]
frames[0].save(out / "anim.gif", save_all=True, append_images=frames[1:], duration=100)
manifest.append("anim.gif 0 0 0 0 2")
(out / "anim.gif.rgb").write_bytes(b"")

# Quarter turns: Pillow's transposes of a colour, a grey and a two-colour picture whose widths
# are not multiples of 8.
for name, im in (("turn24", noise_rgb(37, 23)), ("turn8", noise_rgb(37, 23).convert("L")),
                 ("turn1", noise_rgb(13, 21).convert("L").point(lambda v: 255 if v > 128 else 0).convert("1"))):
    im.save(out / (name + ".png"))
    for mode, op in ((1, Image.Transpose.ROTATE_270), (2, Image.Transpose.ROTATE_90),
                     (3, Image.Transpose.ROTATE_180)):
        im.transpose(op).save(out / ("%s_mode%d.png" % (name, mode)))

# A colour picture as a plain PPM for cjpeg.
base.save(out / "card.ppm")

(out / "manifest.txt").write_text("\n".join(manifest) + "\n")
