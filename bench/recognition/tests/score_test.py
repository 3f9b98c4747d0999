#!/usr/bin/python3
"""The scorer: how texts compare, and how a corpus split into halves is reported and floored."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import score  # noqa: E402


class Compare(unittest.TestCase):
    def test_normalised_texts(self):
        cases = [  # (category, read, true, same)
            (0, '王 伟', '王伟', False),            # a space inside a Chinese name is an error
            (0, '王\u3000伟', '王伟', False),       # so is an ideographic one
            (1, '北京星辰科技 有限公司', '北京星辰科技有限公司', False),
            (1, '星辰科技 (北京) 有限公司', '星辰科技（北京）有限公司', True),  # beside punctuation
            (10, 'Room 1 北京市', 'Room 1北京市', True),  # between Latin and Chinese
            (0, 'J. R.  Smith', 'J. R. Smith', True),   # Latin spacing and punctuation
            (0, 'MARÍA GARCÍA', 'María García', True),
            (5, '+86 (010) 6253-8899', '+86 010 6253 8899', True),
            (5, '010 6253 8899', '010 6253 8898', False),
        ]
        for category, read, true, same in cases:
            with self.subTest(read=read):
                self.assertEqual(score.normalise(read, category) == score.normalise(true, category), same)

    def test_each_result_field_counts_once(self):
        truth = [{'class': 0, 'text': '王伟'}, {'class': 0, 'text': 'Wei Wang'}, {'class': 5, 'text': '010-1'}]
        result = [(0, 'wei wang'), (0, '王 伟'), (5, '0101')]
        self.assertEqual(score.score_card(truth, result), [(0, False), (0, True), (5, True)])
        self.assertEqual(score.score_card(truth[:1] * 2, [(0, '王伟')]), [(0, True), (0, False)])


class Halves(unittest.TestCase):
    """Tuning cards three fields in four right, held-out cards half right: the floor holds the
    held-out half, whose cards are never named; fields holding Chinese characters are counted
    apart."""

    def run_score(self, floor):
        with tempfile.TemporaryDirectory() as tmp:
            cards = []
            for half, prefix in (('tuning', 't'), ('heldout', 'h')):
                for n in range(2):
                    name = '%s_en-clean_%03d.jpg' % (prefix, n)
                    cards.append({'file': name, 'set': 'en-clean', 'half': half, 'language': 1,
                                  'fields': [{'class': 0, 'text': 'Ann Lee'},
                                             {'class': 1, 'text': '星辰科技'}]})
            with open(os.path.join(tmp, 'truth.json'), 'w') as f:
                json.dump({'cards': cards}, f)
            with open(os.path.join(tmp, 'driver.txt'), 'w') as f:
                for n, c in enumerate(cards[:3]):  # the last held-out card has no result
                    f.write('card\t%s\t1\t10\n' % c['file'])
                    company = '星辰 科技' if n == 0 else '星辰科技'  # the first one read with a space
                    with open(os.path.join(tmp, c['file'] + '.xml'), 'w', encoding='utf-8') as r:
                        r.write('<card><field classid="0">Ann Lee</field>'
                                '<field classid="1">%s</field></card>' % company)
            done = subprocess.run([sys.executable, os.path.join(os.path.dirname(HERE), 'score.py'),
                                   '--cards', tmp, '--results', tmp, '--driver',
                                   os.path.join(tmp, 'driver.txt'), '--floor', str(floor)],
                                  capture_output=True, text=True)
            return done.returncode, done.stdout

    def test_report_and_floor(self):
        rc, out = self.run_score(0.5)
        self.assertEqual(rc, 0, out)
        tuning, heldout = out.split('held-out half')
        self.assertIn('tuning half', tuning)
        self.assertRegex(tuning, r'overall\s+2\s.*75\.0%')
        self.assertIn('fields with Chinese characters right: en-clean 50.0% (1/2), overall 50.0% (1/2)', tuning)
        self.assertRegex(heldout, r'overall\s+2\s.*50\.0%')
        self.assertIn('fields with Chinese characters right: en-clean 50.0% (1/2)', heldout)
        self.assertIn('no result for 1 card(s)\n', heldout)
        self.assertNotIn('h_en-clean_001', out)
        rc, out = self.run_score(0.6)
        self.assertEqual(rc, 1, out)
        self.assertIn('FAIL: overall 50.0%', out)


if __name__ == '__main__':
    unittest.main()
