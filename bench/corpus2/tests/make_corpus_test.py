#!/usr/bin/python3
"""The second corpus: its halves are split by template family, cover every set, and the cards
and their truth come out the same from the same seed."""
import filecmp
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.dirname(HERE)
sys.path.insert(0, CORPUS)
import make_corpus  # noqa: E402


class Families(unittest.TestCase):
    def test_halves_are_apart_and_each_covers_every_set(self):
        tuning = make_corpus.HALVES['tuning'][1]
        heldout = make_corpus.HALVES['heldout'][1]
        self.assertGreaterEqual(len(heldout), 6)
        self.assertGreaterEqual(len(tuning) + len(heldout), 12)
        self.assertFalse({f.name for f in tuning} & {f.name for f in heldout})
        self.assertFalse({f.draw for f in tuning} & {f.draw for f in heldout})
        for families in (tuning, heldout):
            for set_name in make_corpus.SETS:
                self.assertTrue(make_corpus.eligible(families, set_name), set_name)
            self.assertIn('bi', set().union(*(f.langs for f in families)))

    def test_study_templates_are_apart_from_both_halves(self):
        study = make_corpus.STUDY['study'][1]
        for _, families in make_corpus.HALVES.values():
            self.assertFalse({f.name for f in study} & {f.name for f in families})
        for set_name in ('en-clean', 'zh-clean', 'photo', 'inverted'):
            self.assertTrue(make_corpus.eligible(study, set_name), set_name)


class Cards(unittest.TestCase):
    def make(self, out, seed):
        subprocess.run([sys.executable, '-B', os.path.join(CORPUS, 'make_corpus.py'), '--out', out,
                        '--seed', str(seed), '--count', '1'], check=True)
        with open(os.path.join(out, 'truth.json'), encoding='utf-8') as f:
            return json.load(f)['cards']

    def test_same_seed_same_cards_and_truth_of_what_is_shown(self):
        with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
            cards = self.make(a, 5)
            self.assertEqual(self.make(b, 5), cards)
            names = sorted(c['file'] for c in cards)
            self.assertEqual(filecmp.cmpfiles(a, b, names, shallow=False)[0], names)
        self.assertEqual(len(cards), 2 * len(make_corpus.SETS))
        for card in cards:
            with self.subTest(card=card['file']):
                self.assertEqual('layout' in card, card['half'] == 'tuning')
                classes = [f['class'] for f in card['fields']]
                self.assertIn(0, classes)
                self.assertIn(1, classes)
                self.assertEqual(card['language'], 1 if all(ord(ch) < 0x2e80 for f in card['fields']
                                                            for ch in f['text']) else 6)
                self.assertTrue(all(f['text'] and f['text'] == f['text'].strip() for f in card['fields']))
                if card['set'] == 'en-clean':
                    self.assertEqual(card['language'], 1)
                if card['set'] == 'zh-clean':
                    self.assertEqual(card['language'], 6)

    def test_study_cards_only_when_asked_for(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, '-B', os.path.join(CORPUS, 'make_corpus.py'), '--out', out,
                            '--seed', '5', '--count', '2', '--halves', 'study'], check=True)
            with open(os.path.join(out, 'truth.json'), encoding='utf-8') as f:
                cards = json.load(f)['cards']
        self.assertEqual({c['set'] for c in cards}, set(make_corpus.SETS) - {'portrait'})
        for card in cards:
            with self.subTest(card=card['file']):
                self.assertEqual(card['half'], 'study')
                self.assertTrue(card['file'].startswith('s_'))
                self.assertIn(card['layout'], {f.name for f in make_corpus.STUDY['study'][1]})
                self.assertIn(0, [f['class'] for f in card['fields']])


if __name__ == '__main__':
    unittest.main()
