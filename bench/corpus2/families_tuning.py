"""Card templates of the tuning half: the recogniser may be tuned on these, card by card."""
from drawing import Family, LOGO_KINDS, address_lines, draw_contact_row, label_style, logo, rows_for, title_line


def logo_beside(p, person, rng, lang):
    """A logo mark with the company beside it at the top, the name block on the left and the
    contacts in a right-aligned column."""
    s = p.scheme
    W, H = p.W, p.H
    size = rng.randint(84, 112)
    logo(p, 56, 48, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    p.text(56 + size + 24, 48 + size * 0.12, person['company'].printed(), 34, bold=True, colour=s.accent,
           max_width=W - size - 150)
    p.mark('company')
    if rng.random() < 0.6:
        p.text(56 + size + 24, 48 + size * 0.6, person['_slogan'], 20, italic=True, colour=s.muted,
               max_width=W - size - 150)
    y = 48 + size + 60
    _, _, y = p.text(56, y, person['name'].printed(), 44, bold=True, max_width=W / 2 - 70)
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(56, y + 6, line, 24, colour=s.muted, max_width=W / 2 - 70)
    if dept:
        _, _, y = p.text(56, y + 2, dept, 22, colour=s.muted, max_width=W / 2 - 70)
    style = label_style(rng, lang)
    cy = 48 + size + 62
    for row in rows_for(person, style, rng, lang, pair=False):
        cy = draw_contact_row(p, W - 56, cy, person, row, style, 22, align='r', max_width=W / 2 - 40)
    lines = address_lines(p, person, label='地址：' if lang == 'zh' and style.startswith('chinese') else '')
    ay = H - 44 - 30 * len(lines)
    for a in lines:
        p.text(56, ay, a, 22, max_width=W - 112)
        ay += 30


def top_band(p, person, rng, lang):
    """A coloured band across the top holding the company and a mark; the rest below on paper."""
    s = p.scheme
    W, H = p.W, p.H
    band = int(H * rng.uniform(0.22, 0.28))
    p.draw.rectangle([0, 0, W, band], fill=s.band)
    msize = band - 44
    logo(p, W - 50 - msize, 22, msize, rng.choice(LOGO_KINDS), s.band_ink, person['_initials'], on=s.band)
    p.text(50, band / 2 - 22, person['company'].printed(), 36, bold=True, colour=s.band_ink,
           max_width=W - msize - 140)
    p.mark('company')
    y = band + 34
    _, _, y = p.text(50, y, person['name'].printed(), 42, bold=True, max_width=W - 100)
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(50, y + 4, line, 24, colour=s.accent if not s.dark else s.muted, max_width=W - 100)
    if dept:
        _, _, y = p.text(50, y, dept, 22, colour=s.muted, max_width=W - 100)
    style = label_style(rng, lang, ['words', 'letters', 'words2'] if lang == 'en' else None)
    rows = rows_for(person, style, rng, lang)
    y = max(y + 22, H - 40 - 34 * (len(rows) + 1))
    half = (len(rows) + 1) // 2
    top = y
    for i, row in enumerate(rows):
        if i == half:
            y = top
        x = 50 if i < half else W / 2 + 10
        y = draw_contact_row(p, x, y, person, row, style, 22, max_width=W / 2 - 70)
    lines = address_lines(p, person, label='地址：' if style.startswith('chinese') else '')
    y = max(y, top + 34 * half)
    p.text(50, y + 4, ', '.join(lines), 22, max_width=W - 100)


def bilingual_stack(p, person, rng, lang):
    """A Chinese-English card: each of company, name and title in both forms, the Chinese one
    first; contacts with labels in both languages; both addresses at the foot."""
    s = p.scheme
    W, H = p.W, p.H
    size = 76
    logo(p, 44, 36, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    p.text(44 + size + 20, 36, person['company'].printed(), 32, bold=True, colour=s.accent, max_width=W - size - 110)
    p.text(44 + size + 20, 80, person['company_en'].printed(), 20, colour=s.accent, max_width=W - size - 110)
    p.mark('company', 'company_en')
    y = 150
    _, right, _ = p.text(44, y, person['name'].printed(), 44, bold=True, max_width=W / 2 - 60)
    p.text(44, y + 58, person['name_en'].printed(), 24, max_width=W / 2 - 60)
    p.mark('name', 'name_en')
    y += 98
    p.text(44, y, person['title'].printed(), 24, colour=s.muted)
    p.text(44, y + 32, person['title_en'].printed(), 20, colour=s.muted, max_width=W / 2 - 60)
    p.mark('title', 'title_en')
    if 'dept' in person:
        p.text(44, y + 62, person['dept'].printed() + '  ' + person['dept_en'].printed(), 20, colour=s.muted,
               max_width=W / 2 - 60)
        p.mark('dept', 'dept_en')
    style = label_style(rng, 'bi')
    cy = 150
    for row in rows_for(person, style, rng, 'bi', pair=False):
        cy = draw_contact_row(p, W / 2 + 10, cy, person, row, style, 20, max_width=W / 2 - 50)
    zh = address_lines(p, person, label='地址：')
    en = address_lines(p, person, key='address_en')
    ay = H - 40 - 28 * 3
    p.text(44, ay, zh[0], 20, max_width=W - 88)
    p.text(44, ay + 30, ', '.join(en[:2]), 18, max_width=W - 88)
    if len(en) > 2:
        p.text(44, ay + 56, ', '.join(en[2:]), 18, max_width=W - 88)


def symbol_column(p, person, rng, lang):
    """Name block at the top left, a thin rule, contacts behind symbol glyphs on the right and
    the company with its mark and slogan at the foot."""
    s = p.scheme
    W, H = p.W, p.H
    y = 60
    _, _, y = p.text(60, y, person['name'].printed(), 40, bold=True, max_width=W * 0.45)
    p.mark('name')
    line, dept = title_line(p, person, rng, 'en')
    _, _, y = p.text(60, y + 4, line, 22, colour=s.accent, max_width=W * 0.45)
    if dept:
        p.text(60, y, dept, 22, colour=s.muted, max_width=W * 0.45)
    x = W * 0.52
    p.draw.line([(x - 24, 60), (x - 24, H - 60)], fill=s.accent, width=2)
    cy = 64
    for row in rows_for(person, 'symbols', rng, 'en', pair=False):
        cy = draw_contact_row(p, x, cy, person, row, 'symbols', 22, max_width=W - x - 40)
    for a in address_lines(p, person):
        p.text(x, cy + 6, a, 21, max_width=W - x - 40)
        cy += 30
    size = 70
    logo(p, 60, H - 60 - size, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    p.text(60 + size + 18, H - 60 - size + 4, person['company'].printed(), 26, bold=True, max_width=W * 0.45 - size)
    p.mark('company')
    p.text(60 + size + 18, H - 60 - size + 42, person['_slogan'], 18, italic=True, colour=s.muted,
           max_width=W * 0.45 - size)


def right_flush(p, person, rng, lang):
    """Everything set flush right, the mark left of the company, two numbers to a line, and a
    slogan at the bottom left."""
    s = p.scheme
    W, H = p.W, p.H
    R = W - 60
    left, _, _ = p.text(R, 50, person['company'].printed(), 30, bold=True, colour=s.accent, align='r',
                        max_width=W - 220)
    p.mark('company')
    size = 56
    logo(p, left - size - 16, 40, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    y = 150
    _, _, y = p.text(R, y, person['name'].printed(), 42, bold=True, align='r', max_width=W - 160)
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(R, y + 2, line, 22, colour=s.muted, align='r', max_width=W - 160)
    if dept:
        _, _, y = p.text(R, y, dept, 22, colour=s.muted, align='r')
    style = label_style(rng, lang, ['letters', 'letters-dots', 'words'] if lang == 'en' else ['chinese', 'chinese2'])
    y += 24
    for row in rows_for(person, style, rng, lang, pair=True):
        y = draw_contact_row(p, R, y, person, row, style, 21, align='r', gap='  |  ', max_width=W - 300)
    for a in address_lines(p, person):
        _, _, y = p.text(R, y, a, 21, align='r', max_width=W - 300)
    p.text(60, H - 60, person['_slogan'], 20, italic=True, colour=s.muted, max_width=240)


def portrait_centre(p, person, rng, lang):
    """An upright card: the mark above the company, everything centred."""
    s = p.scheme
    W, H = p.W, p.H
    cx = W / 2
    size = 120
    logo(p, cx - size / 2, 70, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    _, _, y = p.text(cx, 70 + size + 26, person['company'].printed(), 30, bold=True, colour=s.accent,
                     align='m', max_width=W - 80)
    p.mark('company')
    y = H * 0.38
    _, _, y = p.text(cx, y, person['name'].printed(), 46, bold=True, align='m', max_width=W - 80)
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(cx, y + 8, line, 24, colour=s.muted, align='m', max_width=W - 80)
    if dept:
        _, _, y = p.text(cx, y, dept, 22, colour=s.muted, align='m', max_width=W - 80)
    y += 26
    p.draw.line([(cx - 60, y), (cx + 60, y)], fill=s.accent, width=3)
    y += 34
    style = label_style(rng, lang)
    for row in rows_for(person, style, rng, lang, pair=False):
        y = draw_contact_row(p, cx, y, person, row, style, 22, align='m', max_width=W - 70)
    y += 10
    for a in address_lines(p, person, label='地址：' if style.startswith('chinese') else ''):
        _, _, y = p.text(cx, y, a, 21, align='m', max_width=W - 70)


def zh_name_title(p, person, rng, lang):
    """A Chinese card: mark and company at the top left with the slogan at the top right, the
    name large with the title (and department) beside it, contacts in two columns below."""
    s = p.scheme
    W, H = p.W, p.H
    size = 64
    logo(p, 56, 44, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    p.text(56 + size + 16, 52, person['company'].printed(), 30, bold=True, colour=s.accent, max_width=W * 0.6)
    p.mark('company')
    p.text(W - 56, 58, person['_slogan'], 18, colour=s.muted, align='r', max_width=W * 0.25)
    y = 170
    spaced = bool(person['name'].shown) or rng.random() < 0.3
    tracking = 16 if spaced and not person['name'].shown else 0
    _, right, _ = p.text(80, y, person['name'].printed(), 52, bold=True, tracking=tracking)
    p.mark('name')
    line, dept = title_line(p, person, rng, 'zh')
    p.text(right + 30, y + 24, line if not dept else line + '  ' + dept, 24, colour=s.muted, max_width=W - right - 90)
    style = label_style(rng, 'zh', ['chinese', 'chinese2'])
    rows = rows_for(person, style, rng, 'zh', pair=False)
    y = 290
    half = (len(rows) + 1) // 2
    for i, row in enumerate(rows):
        x = 80 if i < half else W / 2 + 20
        yy = y + 36 * (i if i < half else i - half)
        draw_contact_row(p, x, yy, person, row, style, 22, max_width=W / 2 - 100)
    ay = y + 36 * half + 8
    p.text(80, ay, address_lines(p, person, label=style and '地址：')[0], 22, max_width=W - 160)
    if rng.random() < 0.5 and ay + 36 < H - 30:
        p.text(80, ay + 34, '邮编：' + person['_postcode'], 20, colour=s.muted)


FAMILIES = [
    Family('logo_beside', logo_beside, ['en', 'zh']),
    Family('top_band', top_band, ['en', 'zh']),
    Family('bilingual_stack', bilingual_stack, ['bi']),
    Family('symbol_column', symbol_column, ['en'], latin_fonts=['liberation-sans', 'dejavu-sans', 'liberation-serif']),
    Family('right_flush', right_flush, ['en', 'zh']),
    Family('portrait_centre', portrait_centre, ['en', 'zh'], portrait=True),
    Family('zh_name_title', zh_name_title, ['zh'], cjk_fonts=['noto-sans-sc', 'wqy-zenhei', 'wqy-microhei',
                                                               'noto-serif-sc']),
]
