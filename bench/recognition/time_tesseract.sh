#!/usr/bin/env bash
# Times the bare Tesseract command line over a benchmark's card list, as a yardstick for the
# recogniser's time per card: one process per image (model loading included), default page
# mode, English cards with -l eng and Chinese cards with -l chi_sim+eng, pinned to one core.
#
#   bench/recognition/time_tesseract.sh <list.tsv written by run_bench.sh> [--core N]
#
# Prints the cards timed and the mean and largest milliseconds a card, per language.
set -euo pipefail
list="$1"
core=0
[ "${2:-}" = "--core" ] && core="$3"
/usr/bin/python3 - "$list" "$core" <<'PY'
import subprocess, sys, time
totals = {}
for line in open(sys.argv[1], encoding='utf-8'):
    image, language, _ = line.rstrip('\n').split('\t')
    lang = 'eng' if language == '1' else 'chi_sim+eng'
    start = time.monotonic()
    subprocess.run(['taskset', '-c', sys.argv[2], 'tesseract', image, 'stdout', '-l', lang],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                   env={'OMP_THREAD_LIMIT': '1', 'PATH': '/usr/bin:/bin'})
    totals.setdefault(lang, []).append(1000 * (time.monotonic() - start))
every = [t for v in totals.values() for t in v]
for lang, ts in sorted(totals.items()) + [('all', every)]:
    print('tesseract -l %-12s %4d cards %8.0f ms/card %8.0f max ms' % (lang, len(ts), sum(ts) / len(ts), max(ts)))
PY
