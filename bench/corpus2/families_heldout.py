"""Card templates of the held-out half. The recogniser is never tuned on these: the benchmark
reports this half as totals only, and only this half counts against the targets."""
from drawing import Family, LOGO_KINDS, address_lines, draw_contact_row, label_style, logo, rows_for, title_line


def side_panel(p, person, rng, lang):
    """A coloured panel down the left holding the mark and the company; the person on the right."""
    s = p.scheme
    W, H = p.W, p.H
    pw = int(W * rng.uniform(0.3, 0.36))
    p.draw.rectangle([0, 0, pw, H], fill=s.band)
    size = rng.randint(90, 120)
    logo(p, pw / 2 - size / 2, H * 0.22, size, rng.choice(LOGO_KINDS), s.band_ink, person['_initials'], on=s.band)
    p.text(pw / 2, H * 0.22 + size + 30, person['company'].printed(), 26, bold=True, colour=s.band_ink,
           align='m', max_width=pw - 40)
    p.mark('company')
    x = pw + 50
    y = 56
    _, _, y = p.text(x, y, person['name'].printed(), 40, bold=True, max_width=W - x - 40)
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(x, y + 2, line, 22, colour=s.muted, max_width=W - x - 40)
    if dept:
        _, _, y = p.text(x, y, dept, 22, colour=s.muted, max_width=W - x - 40)
    y += 30
    style = label_style(rng, lang, ['letters', 'words', 'none'] if lang == 'en' else None)
    for row in rows_for(person, style, rng, lang):
        y = draw_contact_row(p, x, y, person, row, style, 22, max_width=W - x - 40, gap='    ')
    lines = address_lines(p, person, label='地址：' if style.startswith('chinese') else '')
    y = max(y + 6, H - 50 - 30 * len(lines))
    for a in lines:
        _, _, y = p.text(x, y, a, 21, max_width=W - x - 40)


def logo_above(p, person, rng, lang):
    """The mark above the company at the top left, the name in the middle and the contacts in
    two columns at the foot, telephone and mobile sharing a line."""
    s = p.scheme
    W, H = p.W, p.H
    size = 64
    logo(p, 60, 40, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    p.text(60, 40 + size + 10, person['company'].printed(), 24, bold=True, colour=s.accent, max_width=W / 2)
    p.mark('company')
    if rng.random() < 0.5:
        p.text(W - 60, 50, person['_slogan'], 20, italic=True, colour=s.muted, align='r', max_width=W * 0.35)
    y = H * 0.38
    _, _, y = p.text(60, y, person['name'].printed(), 40, bold=True, max_width=W - 120)
    p.mark('name')
    line, dept = title_line(p, person, rng, 'en')
    _, _, y = p.text(60, y, line, 22, colour=s.muted, max_width=W - 120)
    if dept:
        _, _, y = p.text(60, y, dept, 22, colour=s.muted, max_width=W - 120)
    style = label_style(rng, lang, ['words', 'words2', 'letters-dots', 'symbols'])
    rows = rows_for(person, style, rng, lang, pair=True)
    y = max(y + 20, H - 50 - 30 * len(rows))
    top = y
    split = (len(rows) + 1) // 2
    for i, row in enumerate(rows):
        if i == split:
            y = top
        y = draw_contact_row(p, 60 if i < split else W * 0.55, y, person, row, style, 20,
                             max_width=W * 0.45 - 70, gap='  ')
    lines = address_lines(p, person)
    y = max(y, top + 30 * (len(rows) - split))
    p.text(W * 0.55, y, ', '.join(lines), 19, max_width=W * 0.45 - 60)


def bilingual_columns(p, person, rng, lang):
    """Chinese on the left, English on the right, the contacts across the foot."""
    s = p.scheme
    W, H = p.W, p.H
    mid = W / 2
    p.draw.line([(mid, 50), (mid, H * 0.56)], fill=s.muted, width=1)
    y = 50
    _, _, y = p.text(mid - 30, y, person['company'].printed(), 26, bold=True, colour=s.accent, align='r',
                     max_width=mid - 70)
    _, _, y2 = p.text(mid + 30, 50, person['company_en'].printed(), 22, bold=True, colour=s.accent,
                      max_width=mid - 70)
    p.mark('company', 'company_en')
    y = max(y, y2) + 30
    name = person['name']
    _, _, ya = p.text(mid - 30, y, name.printed(), 46, bold=True, align='r',
                      tracking=12 if not name.shown and len(name.text) == 2 else 0)
    p.text(mid + 30, y + 10, person['name_en'].printed(), 32, bold=True, max_width=mid - 70)
    p.mark('name', 'name_en')
    y = ya + 8
    p.text(mid - 30, y, person['title'].printed(), 22, colour=s.muted, align='r')
    p.text(mid + 30, y, person['title_en'].printed(), 20, colour=s.muted, max_width=mid - 70)
    p.mark('title', 'title_en')
    if 'dept' in person:
        p.text(mid - 30, y + 32, person['dept'].printed(), 22, colour=s.muted, align='r')
        p.text(mid + 30, y + 32, person['dept_en'].printed(), 20, colour=s.muted, max_width=mid - 70)
        p.mark('dept', 'dept_en')
    style = label_style(rng, 'bi', ['bilingual', 'letters', 'symbols', 'chinese'])
    rows = rows_for(person, style, rng, 'bi', pair=True)
    y = H * 0.6
    for row in rows[:3]:
        y = draw_contact_row(p, 50, y, person, row, style, 19, max_width=mid - 60, gap='  ')
    ry = H * 0.6
    for row in rows[3:]:
        ry = draw_contact_row(p, mid + 20, ry, person, row, style, 19, max_width=mid - 70, gap='  ')
    zh = address_lines(p, person, label='地址：' if style != 'symbols' else '')
    en = address_lines(p, person, key='address_en')
    y = max(y, ry) + 2
    p.text(50, y, zh[0], 19, max_width=W - 100)
    p.text(50, y + 27, ', '.join(en), 17, max_width=W - 100)


def minimal_caps(p, person, rng, lang):
    """Much white space: the name in spaced capitals, the contacts on one or two lines divided by
    dots, the company with its mark at the bottom right."""
    s = p.scheme
    W, H = p.W, p.H
    y = H * 0.2
    name = person['name'].printed().upper()
    _, _, y = p.text(70, y, name, 36, tracking=6, max_width=W - 140)
    p.mark('name')
    line, dept = title_line(p, person, rng, 'en')
    _, _, y = p.text(70, y + 6, line.upper(), 18, colour=s.accent, tracking=3, max_width=W - 140)
    if dept:
        _, _, y = p.text(70, y + 2, dept.upper(), 18, colour=s.accent, tracking=3, max_width=W - 140)
    style = rng.choice(['letters', 'letters-dots'])
    rows = rows_for(person, style, rng, 'en', pair=True)
    y = H * 0.55
    for row in rows:
        y = draw_contact_row(p, 70, y, person, row, style, 20, gap='  \u00b7  ', max_width=W * 0.55)
    lines = address_lines(p, person)
    p.text(70, y + 4, ' \u00b7 '.join(lines), 18, colour=s.muted, max_width=W * 0.6)
    size = 46
    right = W - 60
    left, _, _ = p.text(right, H - 60 - size * 0.8, person['company'].printed(), 22, bold=True, align='r',
                        max_width=W * 0.3)
    p.mark('company')
    logo(p, right - size, H - 60 - size * 0.8 - size - 14, size, rng.choice(LOGO_KINDS), s.accent,
         person['_initials'])


def bottom_band(p, person, rng, lang):
    """The name block at the top, the company on the right, and a coloured band at the foot
    carrying the contacts in the band's ink."""
    s = p.scheme
    W, H = p.W, p.H
    band = int(H * rng.uniform(0.34, 0.4))
    p.draw.rectangle([0, H - band, W, H], fill=s.band)
    y = 50
    _, _, y = p.text(56, y, person['name'].printed(), 44, bold=True, max_width=W * 0.5)
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(56, y + 2, line, 22, colour=s.muted, max_width=W * 0.5)
    if dept:
        p.text(56, y, dept, 22, colour=s.muted, max_width=W * 0.5)
    size = 58
    logo(p, W - 56 - size, 46, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    p.text(W - 56, 46 + size + 12, person['company'].printed(), 24, bold=True, colour=s.accent, align='r',
           max_width=W * 0.42)
    p.mark('company')
    style = label_style(rng, lang, ['none', 'symbols', 'letters'] if lang == 'en' else ['none', 'symbols', 'chinese'])
    rows = rows_for(person, style, rng, lang, pair=True)
    y = H - band + 24
    top = y
    split = min(3, len(rows))
    for i, row in enumerate(rows):
        if i == split:
            y = top
        y = draw_contact_row(p, 56 if i < split else W * 0.55, y, person, row, style, 20,
                             colour=s.band_ink, label_colour=s.band_ink, max_width=W * 0.45 - 60, gap='   ')
    lines = address_lines(p, person)
    y = max(y, top + 30 * (len(rows) - split)) if len(rows) > split else y
    p.text(W * 0.55 if len(rows) > split else 56, y + 2, ', '.join(lines), 19, colour=s.band_ink,
           max_width=W * 0.45 - 60 if len(rows) > split else W - 112)


def portrait_left(p, person, rng, lang):
    """An upright card, set flush left beside an accent stripe, the mark at the top."""
    s = p.scheme
    W, H = p.W, p.H
    p.draw.rectangle([0, 0, 18, H], fill=s.accent)
    x = 60
    size = 80
    logo(p, x, 60, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    _, _, y = p.text(x, 60 + size + 20, person['company'].printed(), 26, bold=True, colour=s.accent,
                     max_width=W - x - 40)
    p.mark('company')
    y = H * 0.36
    _, _, y = p.text(x, y, person['name'].printed(), 40, bold=True, max_width=W - x - 40)
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(x, y + 4, line, 22, colour=s.muted, max_width=W - x - 40)
    if dept:
        _, _, y = p.text(x, y, dept, 22, colour=s.muted, max_width=W - x - 40)
    y = H * 0.58
    style = label_style(rng, lang)
    for row in rows_for(person, style, rng, lang, pair=False):
        y = draw_contact_row(p, x, y, person, row, style, 21, max_width=W - x - 40)
    y += 14
    for a in address_lines(p, person, label='地址：' if style.startswith('chinese') else ''):
        _, _, y = p.text(x, y, a, 20, max_width=W - x - 40)
    if H - y > 80:
        p.text(x, H - 70, person['_slogan'], 18, italic=True, colour=s.muted, max_width=W - x - 40)


def zh_formal(p, person, rng, lang):
    """A formal Chinese card, centred, in a Song or Kai face: the company at the top, the name
    large with the title beside it, contacts on centred lines, the address at the foot."""
    s = p.scheme
    W, H = p.W, p.H
    cx = W / 2
    _, _, y = p.text(cx, 48, person['company'].printed(), 32, bold=True, align='m', max_width=W - 120)
    p.mark('company')
    p.draw.line([(cx - 200, y + 10), (cx + 200, y + 10)], fill=s.accent, width=2)
    y = 170
    name = person['name']
    tracking = 20 if not name.shown and len(name.text) == 2 else 6
    nw = p.width(name.printed(), 56, bold=True, tracking=tracking)
    line, dept = title_line(p, person, rng, 'zh')
    tw = p.width(line, 24)
    left = cx - (nw + 30 + tw) / 2
    p.text(left, y, name.printed(), 56, bold=True, tracking=tracking)
    p.mark('name')
    p.text(left + nw + 30, y + 28, line, 24, colour=s.muted)
    y += 90
    if dept:
        p.text(cx, y, dept, 22, colour=s.muted, align='m')
        y += 34
    style = label_style(rng, 'zh', ['chinese', 'chinese2', 'none'])
    y = max(y + 10, 300)
    for row in rows_for(person, style, rng, 'zh', pair=True):
        y = draw_contact_row(p, cx, y, person, row, style, 22, align='m', gap='    ', max_width=W - 120)
    a = address_lines(p, person, label='地址：' if style != 'none' else '')[0]
    p.text(cx, max(y + 6, H - 70), a, 22, align='m', max_width=W - 100)


FAMILIES = [
    Family('side_panel', side_panel, ['en', 'zh']),
    Family('logo_above', logo_above, ['en']),
    Family('bilingual_columns', bilingual_columns, ['bi']),
    Family('minimal_caps', minimal_caps, ['en'], latin_fonts=['liberation-sans', 'liberation-narrow', 'dejavu-sans']),
    Family('bottom_band', bottom_band, ['en', 'zh']),
    Family('portrait_left', portrait_left, ['en', 'zh'], portrait=True),
    Family('zh_formal', zh_formal, ['zh'], cjk_fonts=['noto-serif-sc', 'arphic-uming', 'arphic-ukai']),
]
