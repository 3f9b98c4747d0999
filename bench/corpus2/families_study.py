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


def _wrap_company(text):
    """A long Chinese company name broken where a card would break it: before the company form
    (有限公司, 股份有限公司, ...) or after a bracketed city; (first, second)."""
    for cut in ('（', '集团', '股份', '有限'):
        i = text.find(cut)
        if cut == '（':
            j = text.find('）')
            if i > 0 and j > 0:
                return text[:j + 1], text[j + 1:]
            continue
        if i > 1:
            return text[:i], text[i:]
    return text[:len(text) // 2], text[len(text) // 2:]


def wrapped_company(p, person, rng, lang):
    """The company large and bold on two lines under a mark at the top left, the English company
    (on bilingual cards) under it; name and title at the top right, contacts down the right half
    behind a vertical rule."""
    s = p.scheme
    W, H = p.W, p.H
    size = rng.randint(56, 80)
    logo(p, 56, 40, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    first, second = _wrap_company(person['company'].printed())
    csize = rng.choice([34, 40, 46])
    y = 40 + size + 16
    _, _, y = p.text(56, y, first, csize, bold=True, colour=s.accent, max_width=W / 2 - 90)
    _, _, y = p.text(56, y, second, csize, bold=True, colour=s.accent, max_width=W / 2 - 90)
    p.mark('company')
    if 'company_en' in person:
        _, _, y = p.text(56, y + 2, person['company_en'].printed(), 16, colour=s.muted, max_width=W / 2 - 90)
        p.mark('company_en')
    _, _, y = p.text(56, y + 24, person['name'].printed(), rng.choice([36, 44]), bold=True, max_width=W / 2 - 90)
    p.mark('name')
    if 'name_en' in person:
        _, _, y = p.text(56, y, person['name_en'].printed(), 20, max_width=W / 2 - 90)
        p.mark('name_en')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(56, y + 4, line, 22, colour=s.muted, max_width=W / 2 - 90)
    if dept:
        p.text(56, y, dept, 20, colour=s.muted, max_width=W / 2 - 90)
    x = W / 2 + 20
    p.draw.line([(x - 24, 50), (x - 24, H - 50)], fill=s.muted, width=rng.choice([1, 2, 3]))
    style = label_style(rng, lang)
    y = 70
    for row in rows_for(person, style, rng, lang, pair=False):
        y = draw_contact_row(p, x, y, person, row, style, 20, max_width=W - x - 40)
    for a in address_lines(p, person, label='地址：' if style.startswith('chinese') else ''):
        _, _, y = p.text(x, y + 4, a, 20, max_width=W - x - 40)


def spaced_banner(p, person, rng, lang):
    """A coloured band across the top with the company letter-spaced in light type (English over
    Chinese on bilingual cards); the name in a serif or sans face large under it, the contacts in
    two columns parted by a vertical rule."""
    s = p.scheme
    W, H = p.W, p.H
    band = int(H * rng.uniform(0.26, 0.32))
    p.draw.rectangle([0, 0, W, band], fill=s.band)
    tracking = rng.choice([6, 10, 16])
    y = 26
    if 'company_en' in person:
        _, _, y = p.text(W / 2, y, person['company_en'].printed(), 18, colour=s.band_ink, align='m',
                         max_width=W - 120)
        p.mark('company_en')
    p.text(W / 2, y + 6, person['company'].printed(), rng.choice([30, 36, 42]), bold=rng.random() < 0.5,
           colour=s.band_ink, align='m', max_width=W - 100, tracking=tracking)
    p.mark('company')
    y = band + 30
    if 'name_en' in person and rng.random() < 0.5:
        _, _, y = p.text(60, y, person['name_en'].printed(), 22, max_width=W / 2 - 100)
        p.mark('name_en')
    _, right, y = p.text(60, y, person['name'].printed(), rng.choice([40, 50, 60]), bold=True,
                         max_width=W / 2 - 100)
    p.mark('name')
    if 'name_en' in person and 'name_en' not in p.shown:
        p.text(right + 20, y - 40, person['name_en'].printed(), 20, max_width=W - right - 80)
        p.mark('name_en')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(60, y + 6, line, 22, colour=s.muted, max_width=W - 120)
    if dept:
        _, _, y = p.text(60, y, dept, 20, colour=s.muted, max_width=W - 120)
    if 'title_en' in person:
        _, _, y = p.text(60, y, person['title_en'].printed(), 17, colour=s.muted, max_width=W - 120)
        p.mark('title_en')
    style = label_style(rng, lang)
    rows = rows_for(person, style, rng, lang, pair=False)
    half = (len(rows) + 1) // 2
    top = max(y + 18, H - 44 - 30 * (half + 1))
    p.draw.line([(W / 2 - 10, top), (W / 2 - 10, top + 30 * half)], fill=s.accent, width=2)
    for i, row in enumerate(rows):
        x = 60 if i < half else W / 2 + 10
        draw_contact_row(p, x, top + 30 * (i if i < half else i - half), person, row, style, 18,
                         max_width=W / 2 - 80)
    p.text(60, top + 30 * half + 4, address_lines(p, person, label='地址：' if style.startswith('chinese') else '')[0],
           18, max_width=W - 120)


def serif_corner(p, person, rng, lang):
    """A quiet card in a serif or brush face: the name large at the centre, title beside it, the
    company small at the top right under a small mark, the contacts small at the foot."""
    s = p.scheme
    W, H = p.W, p.H
    size = 44
    logo(p, W - 60 - size, 40, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    _, _, y = p.text(W - 60, 40 + size + 10, person['company'].printed(), rng.choice([18, 20, 24]),
                     colour=s.accent, align='r', max_width=W * 0.6)
    p.mark('company')
    if 'company_en' in person:
        p.text(W - 60, y, person['company_en'].printed(), 14, colour=s.muted, align='r', max_width=W * 0.6)
        p.mark('company_en')
    y = H * 0.36
    _, right, _ = p.text(90, y, person['name'].printed(), rng.choice([56, 64, 72]), bold=rng.random() < 0.4)
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, ty = p.text(right + 30, y + 28, line, 22, colour=s.muted, max_width=W - right - 100)
    if dept:
        p.text(right + 30, ty, dept, 20, colour=s.muted, max_width=W - right - 100)
    if 'name_en' in person:
        p.text(90, y + 84, person['name_en'].printed(), 20, max_width=W / 2)
        p.mark('name_en')
    style = label_style(rng, lang)
    rows = rows_for(person, style, rng, lang, pair=True)
    y = H - 50 - 24 * (len(rows) + 1)
    for row in rows:
        y = draw_contact_row(p, 90, y, person, row, style, 16, gap='    ', max_width=W - 180)
    p.text(90, y, address_lines(p, person, label='地址：' if style.startswith('chinese') else '')[0], 16,
           max_width=W - 180)


FAMILIES = [
    Family('study_side_panel', side_panel, ['en', 'zh', 'bi']),
    Family('study_centred_rules', centred_rules, ['en', 'zh']),
    Family('study_bilingual_columns', bilingual_columns, ['bi']),
    Family('study_small_type', small_type, ['en', 'zh']),
    Family('study_bottom_band', bottom_band, ['en', 'zh']),
    Family('study_wrapped_company', wrapped_company, ['zh', 'bi']),
    Family('study_spaced_banner', spaced_banner, ['zh', 'bi']),
    Family('study_serif_corner', serif_corner, ['zh', 'bi'],
           cjk_fonts=['arphic-uming', 'arphic-ukai', 'noto-serif-sc']),
]
