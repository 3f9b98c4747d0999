"""Study templates: cards for looking at what the recogniser does on layouts neither half of the
benchmark holds. They are not part of the benchmark; make_corpus.py draws them with
--halves study (files s_<set>_<n>.jpg)."""
from contacts import CITIES, GIVEN, SURNAMES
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
    lines = address_lines(p, person, label='地址：' if style.startswith('chinese') else '')
    y = max(y + 24, H - 50 - 30 * (len(rows) + len(lines)))
    for row in rows:
        y = draw_contact_row(p, x, y, person, row, style, 19, max_width=W - x - 40)
    for a in lines:
        _, _, y = p.text(x, y + 2, a, 19, max_width=W - x - 40)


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


def name_panel(p, person, rng, lang):
    """A coloured panel down the right side holding the name in light type and the title under
    it; the mark and the company at the top left, the contacts in small type at the foot left."""
    s = p.scheme
    W, H = p.W, p.H
    pw = int(W * rng.uniform(0.3, 0.38))
    px = W - pw
    p.draw.rectangle([px, 0, W, H], fill=s.band)
    _, _, y = p.text(px + pw / 2, H * 0.3, person['name'].printed(), rng.choice([44, 52, 60]),
                     bold=rng.random() < 0.5, colour=s.band_ink, align='m', max_width=pw - 50)
    p.mark('name')
    if 'name_en' in person:
        _, _, y = p.text(px + pw / 2, y + 2, person['name_en'].printed(), 18, colour=s.band_ink, align='m',
                         max_width=pw - 40)
        p.mark('name_en')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(px + pw / 2, y + 10, line, 20, colour=s.band_ink, align='m', max_width=pw - 40)
    if dept:
        p.text(px + pw / 2, y, dept, 18, colour=s.band_ink, align='m', max_width=pw - 40)
    size = rng.randint(48, 64)
    logo(p, 56, 50, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    _, _, y = p.text(56 + size + 16, 50 + size / 2 - 16, person['company'].printed(), 28, bold=True,
                     colour=s.accent, max_width=px - size - 110)
    p.mark('company')
    if 'company_en' in person:
        p.text(56 + size + 16, y, person['company_en'].printed(), 14, colour=s.muted, max_width=px - size - 110)
        p.mark('company_en')
    style = label_style(rng, lang)
    rows = rows_for(person, style, rng, lang, pair=False)
    lines = address_lines(p, person, label='地址：' if style.startswith('chinese') else '')
    fsize = rng.choice([14, 16, 17])
    step = round(fsize * 1.45)
    y = H - 50 - step * (len(rows) + len(lines))
    for row in rows:
        y = draw_contact_row(p, 56, y, person, row, style, fsize, max_width=px - 100)
    for a in lines:
        _, _, y = p.text(56, y, a, fsize, max_width=px - 100)


LABEL_COLUMN = {'tel': ('电话', 'T'), 'mob': ('手机', 'M'), 'fax': ('传真', 'F'), 'email': ('邮箱', 'E'),
                'web': ('网址', 'W'), 'address': ('地址', 'A')}


def label_column(p, person, rng, lang):
    """The name large with the title beside it, the company and a slogan under a rule, and the
    contacts as a table: a column of labels in small tight type (电话, 手机, ... or letters) with
    the values lined up in a column to their right."""
    s = p.scheme
    W, H = p.W, p.H
    y = 56
    _, right, _ = p.text(60, y, person['name'].printed(), rng.choice([44, 52]), bold=True, max_width=W / 2)
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, ty = p.text(right + 24, y + 20, line, 20, colour=s.muted, max_width=W - right - 90)
    if dept:
        p.text(right + 24, ty, dept, 18, colour=s.muted, max_width=W - right - 90)
    y += 84
    _, _, y = p.text(60, y, person['company'].printed(), rng.choice([24, 28]), bold=True, colour=s.accent,
                     max_width=W - 120)
    p.mark('company')
    if 'company_en' in person:
        _, _, y = p.text(60, y, person['company_en'].printed(), 15, colour=s.accent, max_width=W - 120)
        p.mark('company_en')
    if rng.random() < 0.5:
        _, _, y = p.text(60, y + 2, person['_slogan'], 16, italic=True, colour=s.muted, max_width=W - 120)
    y += 10
    p.draw.line([(60, y), (W - 60, y)], fill=s.accent, width=rng.choice([1, 2]))
    keys = [k for k in ('mob', 'tel', 'fax', 'email', 'web') if k in person]
    chinese = rng.random() < 0.7
    lsize = rng.choice([13, 14, 15])
    vsize = rng.choice([17, 19])
    step = round(vsize * 1.5)
    y = max(y + 14, H - 40 - step * (len(keys) + 1))
    vx = 60 + (lsize * 2 + rng.choice([10, 16, 24]) if chinese else lsize + 14)
    for key in keys + ['address']:
        label = LABEL_COLUMN[key][0 if chinese else 1]
        p.text(60, y + (vsize - lsize) // 2, label, lsize, bold=rng.random() < 0.3, colour=s.muted)
        if key == 'address':
            p.text(vx, y, address_lines(p, person)[0], vsize, max_width=W - vx - 50)
        else:
            p.text(vx, y, person[key].printed(), vsize, max_width=W - vx - 50)
            p.mark(key)
        y += step


def light_name_mark(p, person, rng, lang):
    """The name in a large light face, often serif, with a small mark right beside it; the
    company and the contacts in right-aligned blocks on the right half."""
    s = p.scheme
    W, H = p.W, p.H
    y = H * rng.uniform(0.18, 0.3)
    _, right, bottom = p.text(70, y, person['name'].printed(), rng.choice([60, 68, 76]),
                              colour=rng.choice([s.ink, s.muted, s.accent]), max_width=W / 2 - 80)
    p.mark('name')
    size = rng.randint(30, 46)
    logo(p, right + rng.choice([12, 20, 30]), y + 10, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(70, bottom + 10, line, 20, colour=s.muted, max_width=W / 2 - 80)
    if dept:
        _, _, y = p.text(70, y, dept, 18, colour=s.muted, max_width=W / 2 - 80)
    if 'name_en' in person:
        p.text(70, y + 4, person['name_en'].printed(), 18, max_width=W / 2 - 80)
        p.mark('name_en')
    x = W - 60
    _, _, y = p.text(x, 60, person['company'].printed(), rng.choice([22, 26]), bold=True, colour=s.accent,
                     align='r', max_width=W / 2 - 40)
    p.mark('company')
    if 'company_en' in person:
        _, _, y = p.text(x, y, person['company_en'].printed(), 14, colour=s.muted, align='r', max_width=W / 2 - 40)
        p.mark('company_en')
    style = label_style(rng, lang)
    rows = rows_for(person, style, rng, lang, pair=False)
    y = H - 50 - 28 * (len(rows) + 1)
    for row in rows:
        y = draw_contact_row(p, x, y, person, row, style, 17, align='r', max_width=W / 2 - 40)
    p.text(x, y, address_lines(p, person, label='地址：' if style.startswith('chinese') else '')[0], 17,
           align='r', max_width=W / 2 - 40)


def _portrait_block(p, x, y, w, h, rng):
    """A photograph-like block: a graded ground with a head and shoulders in a darker tone."""
    base = rng.randint(150, 215)
    for i in range(h):
        v = base - int(40 * i / h)
        p.draw.line([(x, y + i), (x + w, y + i)], fill=(v, v - 6, v - 14))
    tone = rng.randint(40, 90)
    p.draw.ellipse([x + w * 0.3, y + h * 0.14, x + w * 0.7, y + h * 0.56], fill=(tone + 60, tone + 40, tone + 30))
    p.draw.pieslice([x + w * 0.08, y + h * 0.58, x + w * 0.92, y + h * 1.5], 180, 360, fill=(tone, tone, tone + 10))


def photo_block(p, person, rng, lang):
    """A photograph of the person at the left; the name, title, company and contacts beside it,
    a slogan at the foot."""
    s = p.scheme
    W, H = p.W, p.H
    bw, bh = int(W * 0.26), int(H * 0.62)
    _portrait_block(p, 50, 50, bw, bh, rng)
    x = 50 + bw + 40
    _, _, y = p.text(x, 50, person['name'].printed(), rng.choice([40, 48]), bold=True, max_width=W - x - 50)
    p.mark('name')
    if 'name_en' in person:
        _, _, y = p.text(x, y, person['name_en'].printed(), 18, max_width=W - x - 50)
        p.mark('name_en')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(x, y + 4, line, 20, colour=s.muted, max_width=W - x - 50)
    if dept:
        _, _, y = p.text(x, y, dept, 18, colour=s.muted, max_width=W - x - 50)
    _, _, y = p.text(x, y + 14, person['company'].printed(), 24, bold=True, colour=s.accent, max_width=W - x - 50)
    p.mark('company')
    if 'company_en' in person:
        _, _, y = p.text(x, y, person['company_en'].printed(), 14, colour=s.accent, max_width=W - x - 50)
        p.mark('company_en')
    style = label_style(rng, lang)
    y += 14
    for row in rows_for(person, style, rng, lang, pair=False):
        y = draw_contact_row(p, x, y, person, row, style, 16, max_width=W - x - 50)
    p.text(x, y, address_lines(p, person, label='地址：' if style.startswith('chinese') else '')[0], 16,
           max_width=W - x - 50)
    p.text(W / 2, H - 50, person['_slogan'], 18, italic=True, colour=s.muted, align='m', max_width=W - 100)


def tiny_contacts(p, person, rng, lang):
    """A roomy card whose contacts are set very small (about 7 points) in two columns at the
    foot; the company over the name at the top right, a mark at the top left."""
    s = p.scheme
    W, H = p.W, p.H
    size = rng.randint(60, 90)
    logo(p, 60, 60, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    x = W - 60
    _, _, y = p.text(x, 64, person['company'].printed(), rng.choice([20, 24]), colour=s.accent, align='r',
                     max_width=W - size - 180)
    p.mark('company')
    if 'company_en' in person:
        _, _, y = p.text(x, y, person['company_en'].printed(), 13, colour=s.muted, align='r',
                         max_width=W - size - 180)
        p.mark('company_en')
    _, _, y = p.text(x, y + 30, person['name'].printed(), rng.choice([36, 42]), bold=rng.random() < 0.5,
                     align='r', max_width=W / 2)
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(x, y + 4, line, 16, colour=s.muted, align='r', max_width=W / 2)
    if dept:
        p.text(x, y, dept, 15, colour=s.muted, align='r', max_width=W / 2)
    style = label_style(rng, lang, ['chinese', 'chinese2', 'letters'] if lang != 'en' else None)
    rows = rows_for(person, style, rng, lang, pair=False)
    fsize = rng.choice([13, 14, 15])
    step = round(fsize * 1.6)
    half = (len(rows) + 1) // 2
    top = H - 50 - step * (half + 1)
    for i, row in enumerate(rows):
        cx = 60 if i < half else W / 2 + 10
        draw_contact_row(p, cx, top + step * (i if i < half else i - half), person, row, style, fsize,
                         max_width=W / 2 - 80)
    p.text(60, top + step * half, address_lines(p, person, label='地址：' if style.startswith('chinese') else '')[0],
           fsize, max_width=W - 120)


def _pinyin(name):
    """The pinyin of a Chinese name as a card prints it under the name: 'Zhang Weiming'."""
    name = name.replace('\u3000', '').replace(' ', '')
    sur = max((k for k in SURNAMES if name.startswith(k)), key=len, default=name[:1])
    given = ''.join(GIVEN.get(c, '') for c in name[len(sur):])
    return (SURNAMES.get(sur, '') + ' ' + given.capitalize()).strip()


def _contacts_block(p, person, rng, lang, x, y, size, max_width, align='l', pair=False, colour=None):
    """The contact rows and the address from (x, y) down; returns the foot."""
    style = label_style(rng, lang)
    step = round(size * 1.5)
    for row in rows_for(person, style, rng, lang, pair=pair):
        y = draw_contact_row(p, x, y, person, row, style, size, align=align, max_width=max_width,
                             label_colour=colour, colour=colour)
    lines = address_lines(p, person, label='地址：' if style.startswith('chinese') else '')
    _, _, y = p.text(x, y, lines[0], size, align=align, max_width=max_width, colour=colour)
    return y + step - round(size * 1.15)


def band_mark_company(p, person, rng, lang):
    """A coloured band across the top with the mark at its left and the company beside it in light
    type, the English company on the same line after it on bilingual cards; the name and the
    title under the band, the contacts in a column at the right."""
    s = p.scheme
    W, H = p.W, p.H
    band = int(H * rng.uniform(0.2, 0.26))
    p.draw.rectangle([0, 0, W, band], fill=s.band)
    msize = band - 40
    logo(p, 40, 20, msize, rng.choice(LOGO_KINDS), s.band_ink, person['_initials'], on=s.band)
    x = 40 + msize + 20
    size = rng.choice([26, 30, 34])
    _, right, _ = p.text(x, band / 2 - size * 0.6, person['company'].printed(), size, bold=True, colour=s.band_ink,
                         max_width=W - x - 40)
    p.mark('company')
    if 'company_en' in person and W - right > 260:
        p.text(right + 24, band / 2 - 10, person['company_en'].printed(), 16, colour=s.band_ink,
               max_width=W - right - 60)
        p.mark('company_en')
    y = band + 40
    _, _, y = p.text(50, y, person['name'].printed(), rng.choice([44, 50, 56]), bold=True, max_width=W / 2 - 80)
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(50, y + 6, line, 22, colour=s.muted, max_width=W / 2 - 80)
    if dept:
        p.text(50, y, dept, 20, colour=s.muted, max_width=W / 2 - 80)
    _contacts_block(p, person, rng, lang, W / 2 + 10, band + 40, 18, W / 2 - 60)


def company_with_english(p, person, rng, lang):
    """The company and its English form on one line at the top left, parted by a space or a bar;
    the name with its pinyin (or English name) under it at the centre left; contacts at the foot."""
    s = p.scheme
    W, H = p.W, p.H
    text = person['company'].printed()
    if 'company_en' in person:
        text += rng.choice(['  ', ' | ', '   ']) + person['company_en'].printed()
        p.mark('company_en')
    p.text(50, 48, text, rng.choice([22, 26]), bold=rng.random() < 0.6, colour=s.accent, max_width=W - 100)
    p.mark('company')
    y = H * 0.26
    _, right, y = p.text(50, y, person['name'].printed(), rng.choice([46, 54]), bold=True, max_width=W / 2)
    p.mark('name')
    if 'name_en' in person:
        _, _, y = p.text(50, y, person['name_en'].printed(), 18, colour=s.muted, max_width=W / 2)
        p.mark('name_en')
    else:
        _, _, y = p.text(50, y, _pinyin(person['name'].text), 18, colour=s.muted, max_width=W / 2,
                         tracking=rng.choice([0, 3]))
    line, dept = title_line(p, person, rng, lang)
    p.text(right + 30, H * 0.26 + 22, line, 22, colour=s.muted, max_width=W - right - 80)
    if dept:
        p.text(right + 30, H * 0.26 + 50, dept, 20, colour=s.muted, max_width=W - right - 80)
    rows_top = max(y + 30, H * 0.58)
    _contacts_block(p, person, rng, lang, 50, rows_top, 17, W - 100, pair=True)


def calligraphic_company(p, person, rng, lang):
    """The company set large in a brush or Ming face centred at the top, a thin rule under it; the
    name beside a vertical rule with the title on the rule's other side; the contacts centred at
    the foot."""
    s = p.scheme
    W, H = p.W, p.H
    _, _, y = p.text(W / 2, 40, person['company'].printed(), rng.choice([40, 46, 52]), bold=rng.random() < 0.3,
                     colour=s.accent, align='m', max_width=W - 120)
    p.mark('company')
    if 'company_en' in person:
        _, _, y = p.text(W / 2, y, person['company_en'].printed(), 15, colour=s.muted, align='m', max_width=W - 160)
        p.mark('company_en')
    p.draw.line([(W * 0.2, y + 8), (W * 0.8, y + 8)], fill=s.muted, width=1)
    y += 36
    nsize = rng.choice([44, 52])
    _, right, bottom = p.text(W / 2 - 20, y, person['name'].printed(), nsize, bold=True, align='r', max_width=W / 2 - 80)
    p.mark('name')
    p.draw.line([(W / 2, y + 4), (W / 2, bottom)], fill=s.accent, width=rng.choice([2, 3]))
    line, dept = title_line(p, person, rng, lang)
    _, _, ty = p.text(W / 2 + 20, y + (10 if dept else nsize * 0.35), line, 22, colour=s.muted, max_width=W / 2 - 80)
    if dept:
        p.text(W / 2 + 20, ty, dept, 20, colour=s.muted, max_width=W / 2 - 80)
    if 'name_en' in person:
        p.text(W / 2 - 20, bottom + 2, person['name_en'].printed(), 18, align='r', max_width=W / 2 - 80)
        p.mark('name_en')
    style = label_style(rng, lang, ['chinese', 'chinese2', 'letters'])
    yy = max(bottom + 40, H * 0.62)
    for row in rows_for(person, style, rng, lang, pair=True):
        yy = draw_contact_row(p, W / 2, yy, person, row, style, 17, align='m', gap='    ', max_width=W - 120)
    p.text(W / 2, yy, address_lines(p, person, label='地址：' if style.startswith('chinese') else '')[0], 17,
           align='m', max_width=W - 120)


def spaced_name(p, person, rng, lang):
    """The name set with wide letter-spacing at the top left, the title and department on one line
    under it; the company at the foot over a rule, the contacts between."""
    s = p.scheme
    W, H = p.W, p.H
    size = rng.choice([36, 42, 48])
    _, _, y = p.text(60, 60, person['name'].text, size, bold=rng.random() < 0.6, max_width=W / 2,
                     tracking=rng.choice([size // 2, size, int(size * 1.4)]))
    p.mark('name')
    if 'name_en' in person:
        _, _, y = p.text(60, y, person['name_en'].printed(), 18, colour=s.muted, max_width=W / 2)
        p.mark('name_en')
    title = person['title'].printed()
    p.mark('title')
    if 'dept' in person:
        title = person['dept'].printed() + rng.choice([' | ', '丨', ' / ']) + title
        p.mark('dept')
    _, _, y = p.text(60, y + 6, title, 20, colour=s.muted, max_width=W - 120)
    y = _contacts_block(p, person, rng, lang, 60, y + 26, 17, W - 120)
    fy = H - 70
    p.draw.line([(60, fy - 14), (W - 60, fy - 14)], fill=s.accent, width=2)
    size = 54 if 'company_en' not in person else 40
    _, right, _ = p.text(60, fy, person['company'].printed(), 24, bold=True, colour=s.accent, max_width=W * 0.55)
    p.mark('company')
    if 'company_en' in person:
        p.text(right + 20, fy + 6, person['company_en'].printed(), 14, colour=s.muted, max_width=W - right - 80)
        p.mark('company_en')
    logo(p, W - 60 - size, fy - 24 - size, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])


def _name_title_beside(p, person, rng, lang, y, sizes, drop, margin):
    """The name large and bold at the left from y, the title (and department under it) small
    beside it `drop` lower, the English name under the name; returns the foot."""
    s = p.scheme
    W = p.W
    _, right, bottom = p.text(50, y, person['name'].printed(), rng.choice(sizes), bold=True, max_width=W / 2)
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, ty = p.text(right + 24, y + drop, line, 20, colour=s.muted, max_width=W - right - margin)
    if dept:
        p.text(right + 24, ty, dept, 18, colour=s.muted, max_width=W - right - margin)
    if 'name_en' in person:
        _, _, bottom = p.text(50, bottom, person['name_en'].printed(), 18, max_width=W / 2)
        p.mark('name_en')
    return bottom


def group_subsidiary(p, person, rng, lang):
    """The group's short name with its mark over the subsidiary's full name: a line 'XX集团' in
    the accent colour above the company; the name, title and contacts below."""
    s = p.scheme
    W, H = p.W, p.H
    size = rng.randint(50, 70)
    logo(p, 50, 40, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    company = person['company'].printed()
    stem = company.split('（')[0]
    group = stem[2:4] if company[:2] in _CITY_PREFIXES else stem[:2]
    group += rng.choice(['集团', '控股集团', '集团 成员企业'])
    _, _, y = p.text(50 + size + 16, 40, group, rng.choice([20, 24]), bold=True, colour=s.accent)
    _, _, y = p.text(50 + size + 16, y + 2, company, rng.choice([22, 26]), colour=s.ink, max_width=W - size - 130)
    p.mark('company')
    if 'company_en' in person:
        _, _, y = p.text(50 + size + 16, y, person['company_en'].printed(), 14, colour=s.muted,
                         max_width=W - size - 130)
        p.mark('company_en')
    y = max(y, 40 + size) + 40
    bottom = _name_title_beside(p, person, rng, lang, y, [42, 48], 16, 80)
    _contacts_block(p, person, rng, lang, 50, max(bottom + 30, H * 0.6), 16, W - 100, pair=True)


_CITY_PREFIXES = tuple(c[0] for c in CITIES)


def name_badge(p, person, rng, lang):
    """The name in light type on a coloured rounded badge at the left, the title under the badge;
    the mark and company at the top right, the contacts in a right-aligned column."""
    s = p.scheme
    W, H = p.W, p.H
    nsize = rng.choice([38, 44])
    nw = p.width(person['name'].printed(), nsize, bold=True)
    bx, by = 50, H * 0.3
    circle = rng.random() < 0.4 and len(person['name'].text) <= 3
    if circle:
        d = max(nw + 40, nsize * 3)
        p.draw.ellipse([bx, by, bx + d, by + d], fill=s.band)
        p.text(bx + d / 2, by + d / 2 - nsize * 0.6, person['name'].printed(), nsize, bold=True, colour=s.band_ink,
               align='m')
        bottom = by + d + 10
    else:
        p.draw.rounded_rectangle([bx, by, bx + nw + 48, by + nsize * 1.7], radius=int(nsize * 0.5), fill=s.band)
        p.text(bx + 24, by + nsize * 0.3, person['name'].printed(), nsize, bold=True, colour=s.band_ink)
        bottom = by + nsize * 1.7 + 12
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(bx, bottom, line, 20, colour=s.muted, max_width=W / 2 - 80)
    if dept:
        _, _, y = p.text(bx, y, dept, 18, colour=s.muted, max_width=W / 2 - 80)
    if 'name_en' in person:
        p.text(bx, y + 2, person['name_en'].printed(), 18, max_width=W / 2 - 80)
        p.mark('name_en')
    size = 48
    logo(p, W - 50 - size, 40, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    _, _, y = p.text(W - 60 - size, 46, person['company'].printed(), 24, bold=True, colour=s.accent, align='r',
                     max_width=W * 0.6)
    p.mark('company')
    if 'company_en' in person:
        _, _, y = p.text(W - 60 - size, y, person['company_en'].printed(), 14, colour=s.muted, align='r',
                         max_width=W * 0.6)
        p.mark('company_en')
    _contacts_block(p, person, rng, lang, W - 50, max(y + 40, H * 0.42), 17, W / 2 - 40, align='r')


def watermark_ground(p, person, rng, lang):
    """A graded or lightly textured ground with a large pale mark behind the text; an ordinary
    layout on it: company top left, name and title at the centre left, contacts at the right."""
    s = p.scheme
    W, H = p.W, p.H
    paper = s.paper
    tone = [c - (12 if not s.dark else -12) for c in paper]
    if rng.random() < 0.5:
        for i in range(W):
            f = i / W
            p.draw.line([(i, 0), (i, H)], fill=tuple(int(a + (b - a) * f) for a, b in zip(paper, tone)))
    else:
        for _ in range(2500):
            x, y = rng.randrange(W), rng.randrange(H)
            r = rng.randint(1, 3)
            p.draw.ellipse([x, y, x + r, y + r], fill=tuple(tone))
    pale = tuple(int(a + (b - a) * 0.18) for a, b in zip(paper, s.accent))
    size = int(H * rng.uniform(0.6, 0.9))
    logo(p, rng.choice([W * 0.3, W * 0.55]), (H - size) / 2, size, rng.choice(LOGO_KINDS), pale,
         person['_initials'], on=paper)
    _, _, y = p.text(50, 44, person['company'].printed(), rng.choice([26, 30]), bold=True, colour=s.accent,
                     max_width=W - 100)
    p.mark('company')
    if 'company_en' in person:
        _, _, y = p.text(50, y, person['company_en'].printed(), 15, colour=s.accent, max_width=W - 100)
        p.mark('company_en')
    y = max(y + 40, H * 0.32)
    _, _, y = p.text(50, y, person['name'].printed(), rng.choice([44, 52]), bold=True, max_width=W / 2 - 60)
    p.mark('name')
    if 'name_en' in person:
        _, _, y = p.text(50, y, person['name_en'].printed(), 18, max_width=W / 2 - 60)
        p.mark('name_en')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(50, y + 4, line, 20, colour=s.muted, max_width=W / 2 - 60)
    if dept:
        p.text(50, y, dept, 18, colour=s.muted, max_width=W / 2 - 60)
    _contacts_block(p, person, rng, lang, W / 2 + 20, H * 0.32, 17, W / 2 - 70)


def short_over_full(p, person, rng, lang):
    """The company's short form large beside the mark (its two-character stem, as a brand), the
    full company small under it; a vertical slogan down the right edge; the name, title and
    contacts below."""
    s = p.scheme
    W, H = p.W, p.H
    company = person['company'].printed()
    stem = company.split('（')[0]
    brand = stem[2:4] if company[:2] in _CITY_PREFIXES else stem[:2]
    size = 60
    logo(p, 50, 40, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    _, _, y = p.text(50 + size + 14, 36, brand, rng.choice([40, 48]), bold=True, colour=s.accent,
                     tracking=rng.choice([0, 8]))
    _, _, y = p.text(50, max(y, 40 + size) + 6, company, rng.choice([18, 20]), colour=s.ink, max_width=W / 2)
    p.mark('company')
    if 'company_en' in person:
        _, _, y = p.text(50, y, person['company_en'].printed(), 14, colour=s.muted, max_width=W / 2)
        p.mark('company_en')
    if rng.random() < 0.6:
        slogan = person['_slogan'].replace(' ', '')
        vs = 22
        for i, ch in enumerate(slogan):
            p.text(W - 50 - vs, 50 + i * (vs + 6), ch, vs, colour=s.muted)
    bottom = _name_title_beside(p, person, rng, lang, y + 40, [42, 50], 18, 140)
    _contacts_block(p, person, rng, lang, 50, max(bottom + 24, H * 0.62), 16, W - 160, pair=True)


ADDRESS_LABELS_ZH = ['地址：', '地址:', '地 址：', '地址 ', 'Add: ', 'Add.', 'Address: ', 'A ', '']
ADDRESS_LABELS_EN = ['Address: ', 'Add: ', 'A. ', 'A ', '']


def _wrap_chinese_address(text):
    """A Chinese address broken where a narrow card breaks it: after the road's number (号) or
    after the district (区); (first, second)."""
    for cut in ('号', '区'):
        i = text.find(cut)
        if 0 < i < len(text) - 2:
            return text[:i + 1], text[i + 1:]
    return text[:len(text) // 2], text[len(text) // 2:]


def _address_block(p, person, rng, lang, x, y, size, width, align='l', colour=None):
    """The address (and on bilingual cards the English one) as cards set it: a label of one of
    several forms or a drawn mark, a postcode after it or on a line of its own, a Chinese address
    broken over two lines, the English lines under or over the Chinese one. Returns the bottom."""
    key = 'address'
    zh = lang != 'en'
    label = rng.choice(ADDRESS_LABELS_ZH if zh else ADDRESS_LABELS_EN)
    symbol = rng.random() < 0.15
    if symbol:
        label = ''
    lines = address_lines(p, person, key=key)
    if zh and rng.random() < 0.35:
        lines = list(_wrap_chinese_address(lines[0]))
    elif not zh and len(lines) > 1 and rng.random() < 0.5:
        lines = [', '.join(lines)]
    post = rng.choice(['', '', 'same', 'bare', 'below']) if zh else ''
    if post == 'same':
        opening = rng.choice(['   邮编：', '  邮编 ', '  (邮编：'])
        lines[-1] += opening + person['_postcode'] + (')' if '(' in opening else '')
    elif post == 'bare':
        lines[-1] += '  ' + person['_postcode']
    elif post == 'below':
        lines.append('邮编：' + person['_postcode'])
    lines[0] = label + lines[0]
    en = []
    if 'address_en' in person:
        en = address_lines(p, person, key='address_en')
        if rng.random() < 0.3:
            en = [', '.join(en)]
    order = lines + en if not en or rng.random() < 0.65 else en + lines
    if symbol:
        x0 = x + (size * 1.5 if align == 'l' else 0)
        p.symbol(x if align == 'l' else x - width, y, '\u26b2', size, p.scheme.accent)
    else:
        x0 = x
    for line in order:
        fsize = size - 2 if line in en else size
        _, _, y = p.text(x0, y, line, fsize, colour=colour, align=align, max_width=width)
    return y


def address_variants(p, person, rng, lang):
    """A plain card whose address is set in one of the many ways real cards set it (label forms,
    postcodes, wrapped lines, the English address over or under the Chinese one), under the
    contacts or in a column of its own beside them."""
    s = p.scheme
    W, H = p.W, p.H
    size = rng.randint(48, 64)
    logo(p, 56, 44, size, rng.choice(LOGO_KINDS), s.accent, person['_initials'])
    _, _, y = p.text(56 + size + 16, 48, person['company'].printed(), 26, bold=True, colour=s.accent,
                     max_width=W - size - 140)
    p.mark('company')
    if 'company_en' in person:
        p.text(56 + size + 16, y, person['company_en'].printed(), 14, colour=s.muted, max_width=W - size - 140)
        p.mark('company_en')
    y = 44 + size + 34
    _, right, y = p.text(60, y, person['name'].printed(), rng.choice([38, 44, 50]), bold=True, max_width=W / 2)
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, ty = p.text(right + 24, y - 34, line, 20, colour=s.muted, max_width=W - right - 80)
    if dept:
        p.text(right + 24, ty, dept, 18, colour=s.muted, max_width=W - right - 80)
    if 'name_en' in person:
        _, _, y = p.text(60, y, person['name_en'].printed(), 18, max_width=W / 2)
        p.mark('name_en')
    style = label_style(rng, lang)
    rows = rows_for(person, style, rng, lang, pair=False)
    fsize = rng.choice([15, 17, 19])
    step = round(fsize * 1.45)
    beside = rng.random() < 0.5
    if beside:
        # contacts down the left half, the address in the right half at the same height
        top = max(y + 20, H - 44 - step * len(rows))
        yy = top
        for row in rows:
            yy = draw_contact_row(p, 60, yy, person, row, style, fsize, max_width=W / 2 - 90)
        _address_block(p, person, rng, lang, W / 2 + 10, top, fsize, W / 2 - 70)
    else:
        n_addr = 2 if 'address_en' not in person else 4
        yy = max(y + 16, H - 40 - step * (len(rows) + n_addr))
        for row in rows:
            yy = draw_contact_row(p, 60, yy, person, row, style, fsize, max_width=W - 120)
        _address_block(p, person, rng, lang, 60, yy + 2, fsize, W - 120)


def foot_address(p, person, rng, lang):
    """The name and title centred, the contacts in a row or two above the foot, and the address
    alone at the foot: centred or right-aligned, on a band now and then, with a slogan or the web
    address set apart on the same line."""
    s = p.scheme
    W, H = p.W, p.H
    cx = W / 2
    _, _, y = p.text(cx, 46, person['company'].printed(), 26, bold=True, colour=s.accent, align='m',
                     max_width=W - 160)
    p.mark('company')
    if 'company_en' in person:
        _, _, y = p.text(cx, y, person['company_en'].printed(), 15, colour=s.muted, align='m', max_width=W - 160)
        p.mark('company_en')
    _, _, y = p.text(cx, y + 30, person['name'].printed(), rng.choice([44, 52]), bold=True, align='m',
                     max_width=W - 200)
    p.mark('name')
    line, dept = title_line(p, person, rng, lang)
    _, _, y = p.text(cx, y + 4, line if not dept else line + ' | ' + dept, 20, colour=s.muted, align='m',
                     max_width=W - 160)
    if dept:
        p.mark('dept')
    style = label_style(rng, lang, ['chinese', 'letters', 'symbols'] if lang != 'en' else None)
    keys = ['tel', 'mob', 'email']
    shown = [k for k in keys if k in person]
    fsize = 17
    y = H * 0.56
    for row in ([shown[:2], shown[2:]] if rng.random() < 0.5 else [shown]):
        if row:
            y = draw_contact_row(p, cx, y, person, row, style, fsize, align='m', gap='    ', max_width=W - 100)
    band = rng.random() < 0.4
    n = 2 if 'address_en' in person else 1
    top = H - 30 - 26 * n - (16 if band else 0)
    colour = None
    if band:
        p.draw.rectangle([0, top - 14, W, H], fill=s.band)
        colour = s.band_ink
    where = rng.choice(['centre', 'right', 'left-web'])
    zh_label = '地址：' if lang != 'en' and rng.random() < 0.6 else ''
    lines = [zh_label + ', '.join(address_lines(p, person))]
    if 'address_en' in person:
        lines.append(', '.join(address_lines(p, person, key='address_en')))
    if where == 'left-web':
        # the address at the left, the web address or the slogan at the right of the same line
        other = person['web'].printed() if 'web' in person and rng.random() < 0.5 else person['_slogan']
        if other != person['_slogan']:
            p.mark('web')
        yy = top
        for a in lines:
            _, _, yy = p.text(50, yy, a, 16, colour=colour, max_width=W * 0.62)
        p.text(W - 50, top, other, 16, colour=colour, align='r', max_width=W * 0.3)
    else:
        yy = top
        for a in lines:
            _, _, yy = p.text(cx if where == 'centre' else W - 50, yy, a, 16, colour=colour,
                              align='m' if where == 'centre' else 'r', max_width=W - 100)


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
    Family('study_name_panel', name_panel, ['zh', 'bi']),
    Family('study_label_column', label_column, ['zh', 'bi']),
    Family('study_light_name_mark', light_name_mark, ['zh', 'bi'],
           cjk_fonts=['noto-serif-sc', 'arphic-uming', 'wqy-microhei', 'noto-sans-sc']),
    Family('study_photo_block', photo_block, ['zh', 'bi']),
    Family('study_tiny_contacts', tiny_contacts, ['zh', 'bi']),
    Family('study_band_mark_company', band_mark_company, ['zh', 'bi']),
    Family('study_company_with_english', company_with_english, ['zh', 'bi']),
    Family('study_calligraphic_company', calligraphic_company, ['zh', 'bi'],
           cjk_fonts=['arphic-ukai', 'arphic-uming', 'noto-serif-sc']),
    Family('study_spaced_name', spaced_name, ['zh', 'bi']),
    Family('study_group_subsidiary', group_subsidiary, ['zh', 'bi']),
    Family('study_name_badge', name_badge, ['zh', 'bi']),
    Family('study_watermark_ground', watermark_ground, ['zh', 'bi']),
    Family('study_short_over_full', short_over_full, ['zh', 'bi']),
    Family('study_address_variants', address_variants, ['en', 'zh', 'bi']),
    Family('study_foot_address', foot_address, ['en', 'zh', 'bi']),
]
