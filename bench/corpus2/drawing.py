"""Drawing for the second card corpus: fonts, colour schemes, the painter that sets mixed
Chinese and Latin text, logo marks, contact-line label styles, and the photograph model.
"""
import math

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont
from scipy import ndimage

# --- fonts ----------------------------------------------------------------------------------

LIB = '/usr/share/fonts/truetype/liberation/'
DEJ = '/usr/share/fonts/truetype/dejavu/'
NOTO = '/usr/share/fonts/opentype/noto/'
WQY = '/usr/share/fonts/truetype/wqy/'
ARPHIC = '/usr/share/fonts/truetype/arphic/'

# family -> (regular, bold, italic): (path, face index)
LATIN_FONTS = {
    'liberation-sans': ((LIB + 'LiberationSans-Regular.ttf', 0), (LIB + 'LiberationSans-Bold.ttf', 0),
                        (LIB + 'LiberationSans-Italic.ttf', 0)),
    'liberation-serif': ((LIB + 'LiberationSerif-Regular.ttf', 0), (LIB + 'LiberationSerif-Bold.ttf', 0),
                         (LIB + 'LiberationSerif-Italic.ttf', 0)),
    'liberation-narrow': ((LIB + 'LiberationSansNarrow-Regular.ttf', 0),
                          (LIB + 'LiberationSansNarrow-Bold.ttf', 0),
                          (LIB + 'LiberationSansNarrow-Italic.ttf', 0)),
    'dejavu-sans': ((DEJ + 'DejaVuSans.ttf', 0), (DEJ + 'DejaVuSans-Bold.ttf', 0),
                    (DEJ + 'DejaVuSans-Oblique.ttf', 0)),
    'dejavu-serif': ((DEJ + 'DejaVuSerif.ttf', 0), (DEJ + 'DejaVuSerif-Bold.ttf', 0),
                     (DEJ + 'DejaVuSerif-Italic.ttf', 0)),
}
# family -> (regular, bold or None: drawn with a stroke)
CJK_FONTS = {
    'noto-sans-sc': ((NOTO + 'NotoSansCJK-Regular.ttc', 2), (NOTO + 'NotoSansCJK-Bold.ttc', 2)),
    'noto-serif-sc': ((NOTO + 'NotoSerifCJK-Regular.ttc', 2), (NOTO + 'NotoSerifCJK-Bold.ttc', 2)),
    'wqy-zenhei': ((WQY + 'wqy-zenhei.ttc', 0), None),
    'wqy-microhei': ((WQY + 'wqy-microhei.ttc', 0), None),
    'arphic-uming': ((ARPHIC + 'uming.ttc', 0), None),
    'arphic-ukai': ((ARPHIC + 'ukai.ttc', 0), None),
}
SYMBOL_FONT = (DEJ + 'DejaVuSans.ttf', 0)

_cache = {}


def _font(spec, size):
    key = (spec, size)
    if key not in _cache:
        _cache[key] = ImageFont.truetype(spec[0], size, index=spec[1])
    return _cache[key]


def is_cjk(ch):
    o = ord(ch)
    return 0x2E80 <= o <= 0x9FFF or 0xF900 <= o <= 0xFAFF or 0xFF00 <= o <= 0xFFEF or 0x3000 <= o <= 0x303F


def _runs(s):
    """Consecutive pieces of s that take the same font kind: [(cjk, text)]; spaces stay with
    the piece before them."""
    out = []
    for ch in s:
        kind = is_cjk(ch) if ch != ' ' or not out else out[-1][0]
        if out and out[-1][0] == kind:
            out[-1][1] += ch
        else:
            out.append([kind, ch])
    return [(k, t) for k, t in out]


# --- colour schemes -------------------------------------------------------------------------

LIGHT = [  # paper, ink, accent, muted
    ((255, 255, 255), (25, 25, 25), (0, 82, 147), (110, 110, 110)),
    ((250, 247, 238), (40, 36, 30), (150, 30, 40), (120, 110, 95)),
    ((246, 246, 244), (30, 34, 40), (0, 120, 110), (105, 110, 115)),
    ((255, 255, 255), (20, 30, 60), (220, 110, 0), (95, 100, 120)),
    ((252, 252, 255), (10, 10, 10), (40, 40, 40), (90, 90, 90)),
    ((255, 253, 248), (45, 30, 20), (120, 85, 30), (130, 110, 90)),
]
DARK = [  # dark paper, light ink, accent, muted
    ((22, 34, 62), (245, 245, 245), (212, 175, 90), (190, 198, 215)),
    ((38, 38, 40), (250, 250, 250), (120, 200, 230), (190, 190, 190)),
    ((8, 8, 8), (235, 235, 235), (200, 160, 70), (170, 170, 170)),
    ((16, 64, 48), (245, 242, 230), (220, 200, 140), (190, 210, 195)),
    ((92, 20, 32), (250, 240, 235), (240, 200, 160), (225, 195, 190)),
]


class Scheme:
    def __init__(self, rng, dark):
        self.paper, self.ink, self.accent, self.muted = rng.choice(DARK if dark else LIGHT)
        self.dark = dark
        # bands and panels: the accent on light cards; a lighter tone of the paper on dark ones
        self.band = self.accent if not dark else tuple(min(255, c + 40) for c in self.paper)
        self.band_ink = (255, 255, 255) if not dark or sum(self.band) < 360 else (20, 20, 20)


# --- the painter ----------------------------------------------------------------------------

CARD_SIZES = [(1050, 600), (1004, 650), (1063, 638)]  # US, European and Chinese sizes at 300 dpi


class Painter:
    """Sets text on one card. Every field a template puts on the card is marked, so the corpus
    can check that the truth lists only what the card shows."""

    def __init__(self, rng, scheme, portrait, latin, cjk, cjk_for_latin=False):
        self.rng = rng
        self.scheme = scheme
        w, h = rng.choice(CARD_SIZES)
        self.W, self.H = (h, w) if portrait else (w, h)
        self.image = Image.new('RGB', (self.W, self.H), scheme.paper)
        self.draw = ImageDraw.Draw(self.image)
        self.latin = LATIN_FONTS[latin]
        self.cjk_name = cjk
        self.cjk = CJK_FONTS[cjk]
        self.cjk_for_latin = cjk_for_latin  # Chinese cards often set digits in the Chinese face
        self.shown = set()

    def mark(self, *keys):
        self.shown.update(keys)

    def _face(self, cjk, size, bold, italic):
        """(font, stroke width) for one run."""
        if cjk or self.cjk_for_latin:
            regular, heavy = self.cjk
            if bold and heavy:
                return _font(heavy, size), 0
            return _font(regular, size), (max(1, size // 28) if bold else 0)
        return _font(self.latin[1 if bold else 2 if italic else 0], size), 0

    def width(self, s, size, bold=False, italic=False, tracking=0):
        total = 0
        for cjk, text in _runs(s):
            f, stroke = self._face(cjk, size, bold, italic)
            if tracking:
                total += sum(f.getlength(c) + tracking for c in text)
            else:
                total += f.getlength(text) + 2 * stroke
        return total - (tracking if tracking and s else 0)

    def fit(self, s, size, max_width, bold=False, italic=False, tracking=0):
        """The largest size up to `size` at which s fits in max_width."""
        while size > 12 and self.width(s, size, bold, italic, tracking) > max_width:
            size -= 1
        return size

    def text(self, x, y, s, size, bold=False, italic=False, colour=None, align='l',
             max_width=None, tracking=0):
        """Sets s with its top near y, left of, centred on or right of x. Returns
        (left, right, bottom)."""
        if max_width:
            size = self.fit(s, size, max_width, bold, italic, tracking)
        w = self.width(s, size, bold, italic, tracking)
        left = x if align == 'l' else x - w / 2 if align == 'm' else x - w
        base = y + round(size * 0.88)
        pos = left
        colour = colour or self.scheme.ink
        for cjk, text in _runs(s):
            f, stroke = self._face(cjk, size, bold, italic)
            chars = list(text) if tracking else [text]
            for piece in chars:
                self.draw.text((pos, base), piece, font=f, fill=colour, anchor='ls',
                               stroke_width=stroke, stroke_fill=colour)
                pos += f.getlength(piece) + (tracking if tracking else 2 * stroke)
        return left, left + w, y + round(size * 1.15)

    def symbol(self, x, y, ch, size, colour):
        f = _font(SYMBOL_FONT, size)
        self.draw.text((x, y + round(size * 0.88)), ch, font=f, fill=colour, anchor='ls')
        return f.getlength(ch)


# --- logo marks -----------------------------------------------------------------------------

LOGO_KINDS = ['monogram-circle', 'monogram-square', 'chevrons', 'rings', 'leaf', 'diamond', 'bars']


def logo(p, x, y, size, kind, colour, initials, on=None):
    """A company mark in a size x size box with its top left at (x, y)."""
    d = p.draw
    on = on or p.scheme.paper
    if kind == 'monogram-circle':
        d.ellipse([x, y, x + size, y + size], fill=colour)
        p.text(x + size / 2, y + size * 0.22, initials[:2], int(size * 0.42), bold=True, colour=on, align='m')
    elif kind == 'monogram-square':
        d.rounded_rectangle([x, y, x + size, y + size], radius=size // 6, fill=colour)
        p.text(x + size / 2, y + size * 0.2, initials[:1], int(size * 0.55), bold=True, colour=on, align='m')
    elif kind == 'chevrons':
        for i in range(3):
            ox = x + i * size * 0.28
            d.polygon([(ox, y), (ox + size * 0.4, y + size / 2), (ox, y + size),
                       (ox + size * 0.16, y + size), (ox + size * 0.56, y + size / 2), (ox + size * 0.16, y)],
                      fill=colour)
    elif kind == 'rings':
        r = size * 0.32
        for cx, cy in [(x + r, y + size / 2), (x + size / 2, y + size / 2 - r * 0.6), (x + size - r, y + size / 2)]:
            d.ellipse([cx - r, cy - r, cx + r, cy + r], outline=colour, width=max(3, size // 14))
    elif kind == 'leaf':
        d.pieslice([x, y, x + size * 1.6, y + size * 1.6], 180, 270, fill=colour)
        d.pieslice([x + size * 0.2 - size * 0.6, y + size * 0.2 - size * 0.6, x + size * 1.0, y + size * 1.0],
                   0, 90, fill=colour)
    elif kind == 'diamond':
        c = size / 2
        d.polygon([(x + c, y), (x + size, y + c), (x + c, y + size), (x, y + c)], fill=colour)
        d.polygon([(x + c, y + size * 0.25), (x + size * 0.75, y + c), (x + c, y + size * 0.75),
                   (x + size * 0.25, y + c)], fill=on)
    elif kind == 'bars':
        for i, hgt in enumerate([0.45, 0.7, 1.0, 0.8]):
            bx = x + i * size * 0.26
            d.rectangle([bx, y + size * (1 - hgt), bx + size * 0.18, y + size], fill=colour)
    return x + size, y + size


# --- contact lines --------------------------------------------------------------------------

LABEL_STYLES = {
    'words': {'tel': 'Tel: ', 'mob': 'Mobile: ', 'fax': 'Fax: ', 'email': 'Email: ', 'web': 'Web: ',
              'address': ''},
    'words2': {'tel': 'Phone ', 'mob': 'Cell ', 'fax': 'Fax ', 'email': 'E-mail ', 'web': '',
               'address': ''},
    'letters': {'tel': 'T ', 'mob': 'M ', 'fax': 'F ', 'email': 'E ', 'web': 'W ', 'address': ''},
    'letters-dots': {'tel': 'T. ', 'mob': 'M. ', 'fax': 'F. ', 'email': 'E. ', 'web': 'W. ', 'address': ''},
    'chinese': {'tel': '电话：', 'mob': '手机：', 'fax': '传真：', 'email': '邮箱：', 'web': '网址：',
                'address': '地址：'},
    'chinese2': {'tel': '电话 ', 'mob': '手机 ', 'fax': '传真 ', 'email': 'E-mail：', 'web': '网站：',
                 'address': '地址 '},
    'bilingual': {'tel': '电话/Tel: ', 'mob': '手机/Mob: ', 'fax': '传真/Fax: ', 'email': '邮箱/Email: ',
                  'web': '网址/Web: ', 'address': ''},
    'symbols': {'tel': '\u260e', 'mob': '\u2706', 'fax': '\u213b', 'email': '\u2709', 'web': '\u2302',
                'address': '\u26b2'},
    'none': {'tel': '', 'mob': '', 'fax': '', 'email': '', 'web': '', 'address': ''},
}
CONTACT_KEYS = ['tel', 'mob', 'fax', 'email', 'web']


def contact_rows(person, pair_numbers, rng, keys=CONTACT_KEYS):
    """The contact keys the card shows, grouped in rows: with pair_numbers, two numbers share a
    line (telephone and mobile, or telephone and fax)."""
    shown = [k for k in keys if k in person]
    rows = []
    numbers = [k for k in shown if k in ('tel', 'mob', 'fax')]
    if pair_numbers and len(numbers) >= 2:
        rows.append(numbers[:2])
        rows.extend([k] for k in numbers[2:])
    else:
        rows.extend([k] for k in numbers)
    rows.extend([k] for k in shown if k not in ('tel', 'mob', 'fax'))
    return rows


def draw_contact_row(p, x, y, person, row, style, size, align='l', label_colour=None,
                     colour=None, gap='   ', max_width=None):
    """One row of contacts with their labels; symbol labels are set in the symbol face. Returns
    the bottom of the row."""
    labels = LABEL_STYLES[style]
    label_colour = label_colour or p.scheme.accent
    pieces = []  # (text, is_label)
    for i, key in enumerate(row):
        if i:
            pieces.append((gap, False))
        if labels[key]:
            pieces.append((labels[key] + (' ' if style == 'symbols' else ''), True))
        pieces.append((person[key].printed(), False))
        p.mark(key)
    whole = ''.join(t for t, _ in pieces)
    if max_width:
        size = p.fit(whole, size, max_width)
    total = sum(_piece_width(p, t, size, lab and style == 'symbols') for t, lab in pieces)
    pos = x if align == 'l' else x - total / 2 if align == 'm' else x - total
    for text, is_label in pieces:
        if is_label and style == 'symbols':
            p.symbol(pos, y, text.strip(), size, label_colour)
        elif is_label:
            p.text(pos, y, text, size, colour=label_colour, bold=style.startswith('letters'))
        else:
            p.text(pos, y, text, size, colour=colour)
        pos += _piece_width(p, text, size, is_label and style == 'symbols')
    return y + round(size * 1.45)


def _piece_width(p, text, size, symbol):
    if symbol:
        return _font(SYMBOL_FONT, size).getlength(text.strip()) + size * 0.5
    return p.width(text, size, bold=False)


TITLE_SEPARATORS = [' | ', ' \u00b7 ', ', ', ' \u2013 ', ' / ']


# --- the photograph -------------------------------------------------------------------------

DESKS = [(138, 98, 62), (118, 118, 116), (36, 36, 40), (226, 224, 218), (44, 92, 64),
         (64, 82, 122), (180, 150, 110)]


def _perspective_coefficients(dst, src):
    """PIL's PERSPECTIVE data mapping output points dst onto input points src."""
    rows, rhs = [], []
    for (x, y), (u, v) in zip(dst, src):
        rows.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
        rhs.append(u)
        rows.append([0, 0, 0, x, y, 1, -v * x, -v * y])
        rhs.append(v)
    return np.linalg.solve(np.array(rows, float), np.array(rhs, float)).tolist()


def photograph(card, rng):
    """The card as a desk camera sees it: on a desk of some colour with a wide or narrow margin,
    in perspective, with a soft shadow, uneven light, blur, sensor noise; returns the image and
    the JPEG quality to save it with."""
    scale = rng.uniform(0.62, 0.95)
    cw, ch = int(card.width * scale), int(card.height * scale)
    card = card.resize((cw, ch), Image.LANCZOS)
    wide = rng.random() < 0.5
    mx = int(cw * (rng.uniform(0.15, 0.35) if wide else rng.uniform(0.03, 0.07)))
    my = int(ch * (rng.uniform(0.15, 0.35) if wide else rng.uniform(0.04, 0.08)))
    W, H = cw + 2 * mx, ch + 2 * my
    desk_colour = np.array(rng.choice(DESKS), float)
    np_rng = np.random.default_rng(rng.randrange(1 << 30))
    texture = ndimage.gaussian_filter(np_rng.normal(0, 1, (H // 8 + 1, W // 8 + 1)), 3)
    texture = ndimage.zoom(texture, 8, order=1)[:H, :W]
    desk = np.clip(desk_colour[None, None, :] * (1 + 0.12 * texture[:, :, None] / (texture.std() + 1e-6)), 0, 255)
    # where the card's corners land: a tilt of up to a few degrees (less when the margin is
    # narrow, so the card stays in the frame) and some perspective
    tilt = 4 if wide else 1.5
    angle = math.radians(rng.uniform(-tilt, tilt))
    cx, cy = W / 2, H / 2
    corners = []
    for sx, sy in [(-1, -1), (1, -1), (1, 1), (-1, 1)]:
        x, y = sx * cw / 2, sy * ch / 2
        x, y = x * math.cos(angle) - y * math.sin(angle), x * math.sin(angle) + y * math.cos(angle)
        jitter = min(mx, my, int(cw * 0.04))
        corners.append((cx + x + rng.uniform(-jitter, jitter) * 0.8, cy + y + rng.uniform(-jitter, jitter) * 0.8))
    coeffs = _perspective_coefficients(corners, [(0, 0), (cw, 0), (cw, ch), (0, ch)])
    rgba = card.convert('RGBA')
    warped = rgba.transform((W, H), Image.PERSPECTIVE, coeffs, Image.BICUBIC)
    alpha = np.asarray(warped.split()[3], float) / 255
    shadow = ndimage.gaussian_filter(np.roll(np.roll(alpha, 6, 0), 4, 1), 6)
    desk *= (1 - 0.35 * shadow)[:, :, None]
    img = np.asarray(warped.convert('RGB'), float) * alpha[:, :, None] + desk * (1 - alpha[:, :, None])
    # uneven light: a gradient in some direction and a darker rim
    theta = rng.uniform(0, 2 * math.pi)
    yy, xx = np.mgrid[0:H, 0:W]
    ramp = ((xx - cx) * math.cos(theta) + (yy - cy) * math.sin(theta)) / max(W, H)
    low = rng.uniform(0.62, 0.9)
    light = low + (1 - low) * (ramp - ramp.min()) / (ramp.max() - ramp.min() + 1e-9)
    rim = ((xx - cx) / W) ** 2 + ((yy - cy) / H) ** 2
    light *= 1 - rng.uniform(0.1, 0.35) * rim
    img *= light[:, :, None]
    tint = np.array([rng.uniform(0.95, 1.03), 1.0, rng.uniform(0.92, 1.02)])
    img *= tint[None, None, :]
    out = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8))
    out = out.filter(ImageFilter.GaussianBlur(rng.uniform(0.3, 1.4)))
    noisy = np.asarray(out, float) + np_rng.normal(0, rng.uniform(2.5, 9), (H, W, 1))
    out = Image.fromarray(np.clip(noisy, 0, 255).astype(np.uint8))
    return out, rng.randint(45, 85)


# --- pieces the templates share -------------------------------------------------------------

class Family:
    """A card template: draw(p, person, rng, lang) sets the person's fields on p.image.
    langs: which of 'en', 'zh' (Chinese) and 'bi' (Chinese and English) it takes; portrait
    templates are upright cards; cjk_fonts, when given, narrows the Chinese faces it is set in."""

    def __init__(self, name, draw, langs, portrait=False, cjk_fonts=None, latin_fonts=None):
        self.name, self.draw, self.langs, self.portrait = name, draw, set(langs), portrait
        self.cjk_fonts, self.latin_fonts = cjk_fonts, latin_fonts


def title_line(p, person, rng, lang='zh'):
    """Title and department on one line with a separator, or the title alone (the department,
    when there is one, then goes on a line of its own: returns it as the second item)."""
    title = person['title'].printed()
    if 'dept' in person and rng.random() < 0.6:
        sep = rng.choice(TITLE_SEPARATORS if lang == 'en' else [' | ', ' \u00b7 ', '  ', ' / '])
        p.mark('title', 'dept')
        return title + sep + person['dept'].printed(), None
    p.mark('title')
    if 'dept' in person:
        p.mark('dept')
        return title, person['dept'].printed()
    return title, None


def address_lines(p, person, key='address', label=''):
    """The address as the card sets it: its own line breaks, or one line."""
    p.mark(key)
    f = person[key]
    lines = list(f.lines) if f.lines else [f.printed()]
    lines[0] = label + lines[0]
    return lines


def label_style(rng, lang, choices=None):
    if choices:
        return rng.choice(choices)
    if lang == 'en':
        return rng.choice(['words', 'words2', 'letters', 'letters-dots', 'symbols', 'none'])
    if lang == 'bi':
        return rng.choice(['bilingual', 'chinese', 'letters', 'symbols'])
    return rng.choice(['chinese', 'chinese2', 'symbols', 'letters', 'none'])


def rows_for(person, style, rng, lang, pair=None):
    """Contact rows; with no labels a card shows one telephone number only (which number is
    which is then clear to a reader), except Chinese mobiles, which their form gives away."""
    keys = CONTACT_KEYS
    if style == 'none':
        keys = ['tel', 'mob', 'email', 'web'] if lang != 'en' else ['tel', 'email', 'web']
    return contact_rows(person, rng.random() < 0.4 if pair is None else pair, rng, keys)
