"""Study templates: cards for looking at what the recogniser does on layouts neither half of the
benchmark holds. They are not part of the benchmark; make_corpus.py draws them with
--halves study (files s_<set>_<n>.jpg)."""
from drawing import Family, LOGO_KINDS, address_lines, draw_contact_row, label_style, logo, rows_for, title_line


def side_panel(p, person, rng, lang):
    """A coloured panel down the left third holding the mark and the company; name, title and
    contacts on the paper to its right."""
    s = p.scheme
    W, H = p.W, p.H
    pw = int(W * rng.uniform(0.3, 0.36))
    p.draw.rectangle([0, 0, pw, H], fill=s.band)
    size = rng.randint(70, 96)
    logo(p, pw / 2 - size / 2, 70, size, rng.choice(LOGO_KINDS), s.band_ink, person['_initials'], on=s.band)
    _, _, y = p.text(pw / 2, 70 + size + 28, person['company'].printed(), 26, bold=True, colour=s.band_ink,
                     align='m', max_width=pw - 40)
    if 'company_en' in person:
        p.text(pw / 2, y + 4, person['company_en'].printed(), 15, colour=s.band_ink, align='m', max_width=pw - 30)
        p.mark('company_en')
    p.mark('company')
    x = pw + 50
    y = 60
    _, _, y = p.text(x, y, person['name'].printed(), rng.choice([40, 46, 52]), bold=True, max_width=W - x - 40)
    p.mark('name')
    if 'name_en' in person:
        _, _, y = p.text(x, y + 2, person['name_en'].printed(), 22, max_width=W - x - 40)
        p.mark('name_en')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(x, y + 8, line, 22, colour=s.accent if not s.dark else s.muted, max_width=W - x - 40)
    if dept:
        _, _, y = p.text(x, y, dept, 20, colour=s.muted, max_width=W - x - 40)
    if 'title_en' in person:
        _, _, y = p.text(x, y, person['title_en'].printed(), 18, colour=s.muted, max_width=W - x - 40)
        p.mark('title_en')
    style = label_style(rng, lang)
    rows = rows_for(person, style, rng, lang)
    y = max(y + 24, H - 50 - 30 * (len(rows) + 1))
    for row in rows:
        y = draw_contact_row(p, x, y, person, row, style, 19, max_width=W - x - 40)
    lines = address_lines(p, person, label='地址：' if style.startswith('chinese') else '')
    p.text(x, y + 2, lines[0], 19, max_width=W - x - 40)


def centred_rules(p, person, rng, lang):
    """Everything centred on a landscape card: company over a rule, the name large, title and
    department parted by a separator, contacts two to a line, the address at the foot."""
    s = p.scheme
    W, H = p.W, p.H
    cx = W / 2
    _, _, y = p.text(cx, 44, person['company'].printed(), 28, bold=True, colour=s.accent, align='m',
                     max_width=W - 160)
    p.mark('company')
    y += 10
    p.draw.line([(cx - 180, y), (cx + 180, y)], fill=s.accent, width=2)
    y += 40
    _, _, y = p.text(cx, y, person['name'].printed(), rng.choice([48, 56, 64]), bold=rng.random() < 0.7,
                     align='m', max_width=W - 200)
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(cx, y + 6, line if not dept else line + ' | ' + dept, 24, colour=s.muted, align='m',
                     max_width=W - 160)
    if dept:
        p.mark('dept')
    style = label_style(rng, lang, ['chinese', 'chinese2', 'letters'] if lang != 'en' else None)
    y = max(y + 30, H * 0.58)
    for row in rows_for(person, style, rng, lang, pair=True):
        y = draw_contact_row(p, cx, y, person, row, style, 20, align='m', gap='    ', max_width=W - 120)
    p.text(cx, H - 56, ', '.join(address_lines(p, person, label='地址：' if style.startswith('chinese') else '')), 20,
           align='m', max_width=W - 120)


def bilingual_columns(p, person, rng, lang):
    """A Chinese-English card in two columns: the Chinese forms on the left, the English ones on
    the right, a vertical rule between; the contacts across the foot."""
    s = p.scheme
    W, H = p.W, p.H
    mid = W / 2
    p.draw.line([(mid, 50), (mid, H * 0.6)], fill=s.muted, width=2)
    size = 54
    logo(p, 50, 46, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    p.text(50 + size + 14, 54, person['company'].printed(), 24, bold=True, colour=s.accent, max_width=mid - size - 90)
    p.text(mid + 30, 58, person['company_en'].printed(), 18, bold=True, colour=s.accent, max_width=mid - 70)
    p.mark('company', 'company_en')
    y = 150
    _, _, yl = p.text(50, y, person['name'].printed(), 42, bold=True, max_width=mid - 90)
    _, _, yr = p.text(mid + 30, y + 8, person['name_en'].printed(), 28, bold=True, max_width=mid - 70)
    p.mark('name', 'name_en')
    y = max(yl, yr) + 8
    p.text(50, y, person['title'].printed(), 22, colour=s.muted, max_width=mid - 90)
    p.text(mid + 30, y, person['title_en'].printed(), 18, colour=s.muted, max_width=mid - 70)
    p.mark('title', 'title_en')
    if 'dept' in person:
        p.text(50, y + 32, person['dept'].printed(), 20, colour=s.muted, max_width=mid - 90)
        p.text(mid + 30, y + 32, person['dept_en'].printed(), 17, colour=s.muted, max_width=mid - 70)
        p.mark('dept', 'dept_en')
    style = label_style(rng, 'bi', ['bilingual', 'letters', 'chinese'])
    rows = rows_for(person, style, rng, 'bi', pair=False)
    top = H * 0.64
    half = (len(rows) + 1) // 2
    for i, row in enumerate(rows):
        x = 50 if i < half else mid + 30
        yy = top + 30 * (i if i < half else i - half)
        draw_contact_row(p, x, yy, person, row, style, 18, max_width=mid - 80)
    ay = top + 30 * half + 4
    p.text(50, ay, address_lines(p, person, label='地址：')[0], 18, max_width=W - 100)
    en = address_lines(p, person, key='address_en')
    p.text(50, ay + 28, ', '.join(en), 15, max_width=W - 100)


def small_type(p, person, rng, lang):
    """A sparse card set in small type: a mark at the top right, the name small and bold at the top
    left, the title beneath, contacts and the company at the foot."""
    s = p.scheme
    W, H = p.W, p.H
    size = 60
    logo(p, W - 60 - size, 50, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    _, _, y = p.text(60, 60, person['name'].printed(), rng.choice([28, 32, 36]), bold=True)
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(60, y + 4, line, 17, colour=s.muted, max_width=W - 220)
    if dept:
        p.text(60, y, dept, 17, colour=s.muted, max_width=W - 220)
    style = label_style(rng, lang)
    rows = rows_for(person, style, rng, lang, pair=False)
    y = H - 60 - 26 * (len(rows) + 2)
    p.text(60, y, person['company'].printed(), 20, bold=True, colour=s.accent, max_width=W - 120)
    p.mark('company')
    y += 34
    for row in rows:
        y = draw_contact_row(p, 60, y, person, row, style, 16, max_width=W - 120)
    p.text(60, y, ', '.join(address_lines(p, person, label='地址：' if style.startswith('chinese') else '')), 16,
           max_width=W - 120)


def bottom_band(p, person, rng, lang):
    """Name, title and company on the paper; the contacts in light type on a band across the
    foot."""
    s = p.scheme
    W, H = p.W, p.H
    size = 66
    logo(p, 56, 50, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    p.text(56 + size + 18, 50 + size / 2 - 16, person['company'].printed(), 30, bold=True, colour=s.accent,
           max_width=W - size - 150)
    p.mark('company')
    y = 160
    _, _, y = p.text(W - 60, y, person['name'].printed(), 46, bold=True, align='r', max_width=W / 2)
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(W - 60, y + 4, line, 22, colour=s.muted, align='r', max_width=W / 2)
    if dept:
        p.text(W - 60, y, dept, 20, colour=s.muted, align='r', max_width=W / 2)
    style = label_style(rng, lang, ['chinese', 'chinese2', 'letters', 'none'])
    rows = rows_for(person, style, rng, lang, pair=True)
    band = 44 + 30 * (len(rows) + 1)
    p.draw.rectangle([0, H - band, W, H], fill=s.band)
    y = H - band + 22
    for row in rows:
        y = draw_contact_row(p, 56, y, person, row, style, 19, label_colour=s.band_ink, colour=s.band_ink,
                             max_width=W - 112)
    p.text(56, y, ', '.join(address_lines(p, person, label='地址：' if style.startswith('chinese') else '')), 19,
           colour=s.band_ink, max_width=W - 112)


FAMILIES = [
    Family('study_side_panel', side_panel, ['en', 'zh', 'bi']),
    Family('study_centred_rules', centred_rules, ['en', 'zh']),
    Family('study_bilingual_columns', bilingual_columns, ['bi']),
    Family('study_small_type', small_type, ['en', 'zh']),
    Family('study_bottom_band', bottom_band, ['en', 'zh']),
]
