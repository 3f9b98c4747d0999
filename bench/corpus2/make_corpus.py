#!/usr/bin/python3
"""The second synthetic card corpus, in two halves split by template family.

    make_corpus.py --out DIR [--seed N] [--count N] [--sets en-clean,zh-clean,photo,inverted,portrait]
                   [--halves tuning,heldout] (or --halves study: templates for study only)

Writes DIR/<t|h>_<set>_<n>.jpg and DIR/truth.json in the recognition benchmark's form (file,
set, language, fields) plus each card's half; tuning cards also name their template. --count is
the number of cards per set and half. The same seed always gives the same cards.

Sets: en-clean (English, printed), zh-clean (Chinese and Chinese-English), photo (any card as
a desk camera sees it, a few of them on dark stock), inverted (light text on dark card stock)
and portrait (upright cards).
"""
import argparse
import json
import os
import random

import contacts
import drawing
import families_heldout
import families_study
import families_tuning

HALVES = {'tuning': ('t', families_tuning.FAMILIES), 'heldout': ('h', families_heldout.FAMILIES)}
# study templates: drawn only when asked for, never part of the benchmark
STUDY = {'study': ('s', families_study.FAMILIES)}
SETS = ['en-clean', 'zh-clean', 'photo', 'inverted', 'portrait']
LANGUAGE_CODE = {'en': 1, 'zh': 6, 'bi': 6}


def eligible(families, set_name):
    if set_name == 'photo':
        return families
    if set_name == 'portrait':
        return [f for f in families if f.portrait]
    upright = [f for f in families if not f.portrait]
    if set_name == 'en-clean':
        return [f for f in upright if 'en' in f.langs]
    if set_name == 'zh-clean':
        return [f for f in upright if f.langs & {'zh', 'bi'}]
    return upright


def make_card(rng, family, set_name, n):
    langs = sorted(family.langs)
    if set_name == 'en-clean':
        lang = 'en'
    elif set_name == 'zh-clean':
        lang = rng.choice([x for x in langs if x != 'en'])
    else:
        lang = langs[n % len(langs)]
    if lang == 'en':
        person = contacts.english_person(rng)
    else:
        person = contacts.chinese_person(rng, bilingual=lang == 'bi')
    dark = set_name == 'inverted' or (set_name == 'photo' and rng.random() < 0.2)
    scheme = drawing.Scheme(rng, dark=dark)
    latin = rng.choice(family.latin_fonts or sorted(drawing.LATIN_FONTS))
    cjk = rng.choice(family.cjk_fonts or sorted(drawing.CJK_FONTS))
    p = drawing.Painter(rng, scheme, family.portrait, latin, cjk,
                        cjk_for_latin=lang == 'zh' and rng.random() < 0.5)
    family.draw(p, person, rng, lang)
    fields = contacts.truth({k: f for k, f in person.items() if k in p.shown})
    image, quality = p.image, 95
    if set_name == 'photo':
        image, quality = drawing.photograph(image, rng)
    return image, quality, lang, fields


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--out', required=True)
    ap.add_argument('--seed', type=int, default=20261217)
    ap.add_argument('--count', type=int, default=10, help='cards per set and half')
    ap.add_argument('--sets', default=','.join(SETS))
    ap.add_argument('--halves', default='tuning,heldout')
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    cards = []
    for half in args.halves.split(','):
        if half not in HALVES and half not in STUDY:
            raise SystemExit('unknown half ' + half)
        prefix, families = HALVES.get(half) or STUDY[half]
        for set_name in args.sets.split(','):
            if set_name not in SETS:
                raise SystemExit('unknown set ' + set_name)
            # each set of each half has its own stream: a set's cards do not depend on the others
            rng = random.Random('%d/%s/%s' % (args.seed, half, set_name))
            choices = eligible(families, set_name)
            if not choices:  # the study templates hold no upright card
                continue
            start = rng.randrange(len(choices))
            for n in range(args.count):
                family = choices[(start + n) % len(choices)]
                image, quality, lang, fields = make_card(rng, family, set_name, n)
                name = '%s_%s_%03d.jpg' % (prefix, set_name, n)
                image.save(os.path.join(args.out, name), quality=quality)
                card = {'file': name, 'set': set_name, 'half': half, 'language': LANGUAGE_CODE[lang],
                        'fields': fields}
                if half != 'heldout':
                    card['layout'] = family.name
                cards.append(card)
    with open(os.path.join(args.out, 'truth.json'), 'w', encoding='utf-8') as f:
        json.dump({'seed': args.seed, 'cards': cards}, f, ensure_ascii=False, indent=1)


if __name__ == '__main__':
    main()
