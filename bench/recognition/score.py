#!/usr/bin/python3
"""Scores recognition results against the true fields of the synthetic cards.

    score.py --cards DIR --results DIR --driver FILE [--floor SHARE]

A true field counts as read when the card's result holds a field of the same category whose
text, normalised, is the same: compared in lower case with everything but letters and digits
removed, except that a space between two Chinese characters is kept (a Chinese field read with
a space inside it is wrong); telephone, mobile and fax numbers by their digits alone. Each result
field counts for one true field only. Categories 13 and 14 (English name and company) count as
name and company.

Prints, per set and overall, the share of fields read right in each category and the time per
card, then the share of true fields holding a Chinese character that were read right. Cards of
a corpus split into a tuning and a held-out half (the card's "half") are printed
as one table per half; the held-out half is shown as totals only, never card by card, and it
alone is held against the floor. With --floor, exits 1 when that overall share is below it.
After the tables: the engines' start (their models loaded), and the reader of Chinese lines.
"""
import argparse
import json
import os
import statistics
import sys
import unicodedata
import xml.etree.ElementTree as ET

CATEGORIES = [(0, 'name'), (1, 'company'), (2, 'title'), (3, 'dept'), (4, 'mobile'), (5, 'tel'),
              (6, 'fax'), (7, 'email'), (8, 'web'), (10, 'address')]
SAME = {13: 0, 14: 1}
NUMBERS = {4, 5, 6}


def is_han(c):
    return unicodedata.name(c, '').startswith('CJK UNIFIED IDEOGRAPH')


def normalise(text, category):
    text = unicodedata.normalize('NFKC', text).lower()
    if category in NUMBERS:
        return ''.join(c for c in text if c.isdigit())
    out = []
    for i, c in enumerate(text):
        if c.isalnum():
            out.append(c)
        elif c.isspace() and i > 0 and is_han(text[i - 1]):
            # a run of spaces right between two Chinese characters counts as one space
            following = text[i:].lstrip()
            if following and is_han(following[0]):
                out.append(' ')
    return ''.join(out)


def read_result(path):
    """The fields of a result file: [(category, text)]; None when there is no readable file."""
    try:
        with open(path, 'rb') as f:
            data = f.read()
        root = ET.fromstring(data)
    except (OSError, ET.ParseError):
        return None
    fields = []
    for e in root.iter('field'):
        try:
            category = int(e.get('classid', '12'))
        except ValueError:
            category = 12
        fields.append((SAME.get(category, category), e.text or e.get('content', '') or ''))
    return fields


def score_card(truth, result):
    """[(category, right)] for each true field."""
    unused = list(result or [])
    out = []
    for field in truth:
        category = field['class']
        want = normalise(field['text'], category)
        hit = None
        for i, (c, text) in enumerate(unused):
            if c == category and normalise(text, category) == want:
                hit = i
                break
        if hit is not None:
            unused.pop(hit)
        out.append((category, hit is not None))
    return out


def read_driver(path):
    times, initialise, lines = {}, None, None
    with open(path, encoding='utf-8') as f:
        for line in f:
            parts = line.rstrip('\n').split('\t')
            if parts[0] == 'card' and len(parts) == 4:
                times[os.path.basename(parts[1])] = (int(parts[2]), float(parts[3]))
            elif parts[0] == 'initialise' and len(parts) == 3:
                initialise = float(parts[2])
            elif parts[0] == 'chinese-lines' and len(parts) == 2:
                lines = parts[1]
    return times, initialise, lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--cards', required=True)
    ap.add_argument('--results', required=True)
    ap.add_argument('--driver', required=True)
    ap.add_argument('--floor', type=float)
    args = ap.parse_args()

    with open(os.path.join(args.cards, 'truth.json'), encoding='utf-8') as f:
        cards = json.load(f)['cards']
    times, initialise, lines = read_driver(args.driver)

    halves = []
    for half in ('tuning', 'heldout'):
        part = [c for c in cards if c.get('half') == half]
        if part:
            halves.append((half, part))
    if not halves:
        halves = [(None, cards)]
    shares = {}
    for half, part in halves:
        if half:
            print('\n%s half' % ('held-out' if half == 'heldout' else half))
        shares[half] = print_table(part, args.results, times, hide_cards=half == 'heldout')
    # the held-out half alone, when there is one, counts against the floor
    share = shares.get('heldout', shares.get(None, shares.get('tuning', 0.0)))
    if initialise is not None:
        print('engines started once in %.0f ms (models loaded; not in the card times)' % initialise)
    if lines is not None:
        print('Chinese lines read by: %s' % lines)
    if args.floor is not None and share < args.floor:
        print('FAIL: overall %.1f%% is below the floor of %.1f%%' % (100 * share, 100 * args.floor))
        return 1
    return 0


def print_table(cards, results, times, hide_cards):
    """Prints the table of one set of cards; returns the overall share. With hide_cards, cards
    without a result are counted but not named."""
    tallies = {}  # set -> category -> [right, total]
    han_tallies = {}  # set -> [right, total] of the fields holding a Chinese character
    set_times = {}
    failed = []
    for card in cards:
        result = read_result(os.path.join(results, card['file'] + '.xml'))
        rc, ms = times.get(card['file'], (0, None))
        if result is None or rc != 1:
            failed.append(card['file'])
        if ms is not None:
            set_times.setdefault(card['set'], []).append(ms)
        for field, (category, right) in zip(card['fields'], score_card(card['fields'], result)):
            han = any(is_han(c) for c in field['text'])
            for s in (card['set'], 'overall'):
                t = tallies.setdefault(s, {}).setdefault(category, [0, 0])
                t[0] += right
                t[1] += 1
                if han:
                    h = han_tallies.setdefault(s, [0, 0])
                    h[0] += right
                    h[1] += 1
    set_times['overall'] = [t for s, v in set_times.items() for t in v]

    header = '%-10s %5s' % ('set', 'cards') + ''.join(' %8s' % n for _, n in CATEGORIES) + \
        ' %8s %10s %10s' % ('all', 'ms/card', 'max ms')
    print(header)
    print('-' * len(header))
    counts = {}
    for card in cards:
        counts[card['set']] = counts.get(card['set'], 0) + 1
    counts['overall'] = len(cards)
    order = [s for s in counts if s != 'overall'] + ['overall']
    overall_share = 0.0
    for s in order:
        row = '%-10s %5d' % (s, counts[s])
        right = total = 0
        for c, _ in CATEGORIES:
            r, t = tallies.get(s, {}).get(c, [0, 0])
            right += r
            total += t
            row += ' %8s' % ('%.0f%%' % (100.0 * r / t) if t else '-')
        share = right / total if total else 0.0
        if s == 'overall':
            overall_share = share
        ts = set_times.get(s) or []
        row += ' %7.1f%%' % (100 * share)
        row += ' %10s %10s' % (('%.0f' % statistics.mean(ts)) if ts else '-', ('%.0f' % max(ts)) if ts else '-')
        print(row)
    if han_tallies:
        print('fields with Chinese characters right: ' + ', '.join(
            '%s %.1f%% (%d/%d)' % (s, 100.0 * han_tallies[s][0] / han_tallies[s][1], *han_tallies[s])
            for s in order if s in han_tallies))
    if failed and hide_cards:
        print('no result for %d card(s)' % len(failed))
    elif failed:
        print('no result for %d card(s): %s' % (len(failed), ', '.join(failed[:10])))
    return overall_share


if __name__ == '__main__':
    sys.exit(main())
