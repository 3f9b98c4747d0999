#!/usr/bin/env bash
# The recognition benchmark in one command: makes the synthetic cards, reads every card through
# <build>/bin/Recogate.so on one core with the engines started once, and prints the table.
#
#   bench/recognition/run_bench.sh [--corpus 1|2] [--build DIR] [--out DIR] [--count N] [--seed N]
#                                  [--sets SET,...] [--floor SHARE] [--core N]
#
# Corpus 1 is make_cards.py here (sets en-clean, zh-clean, camera; --count cards a set); corpus 2
# is bench/corpus2 (sets en-clean, zh-clean, photo, inverted, portrait; --count cards a set in
# each of its tuning and held-out halves, and the floor holds the held-out half only).
#
# Exit codes: 0 done (and at or above the floor), 1 below the floor or a tool failed (the front
# end that cannot be loaded included).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$here/../../build"
out=""
count=20
seed=20261217
sets=""
floor=()
corpus=1
core=0
while [ $# -gt 0 ]; do
  case "$1" in
    --corpus) corpus="$2"; shift 2 ;;
    --core) core="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --count) count="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --sets) sets="$2"; shift 2 ;;
    --floor) floor=(--floor "$2"); shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
build="$(cd "$build" && pwd)"
case "$corpus" in
  1) out="${out:-$build/bench/recognition}"
     make=("$here/make_cards.py" --sets "${sets:-en-clean,zh-clean,camera}") ;;
  2) out="${out:-$build/bench/recognition-corpus2}"
     make=("$here/../corpus2/make_corpus.py" --sets "${sets:-en-clean,zh-clean,photo,inverted,portrait}") ;;
  *) echo "unknown corpus $corpus" >&2; exit 2 ;;
esac
driver="$build/bench/recog_driver"
[ -x "$driver" ] || { echo "no driver at $driver: build the target recog_driver first" >&2; exit 1; }

mkdir -p "$out/cards" "$out/results"
rm -f "$out/cards/"*.jpg "$out/results/"*.xml
/usr/bin/python3 -B "${make[@]}" --out "$out/cards" --seed "$seed" --count "$count"
/usr/bin/python3 - "$out" <<'EOF'
import json, os, sys
out = sys.argv[1]
cards = json.load(open(os.path.join(out, 'cards', 'truth.json'), encoding='utf-8'))['cards']
with open(os.path.join(out, 'list.tsv'), 'w', encoding='utf-8') as f:
    for c in cards:
        f.write('%s\t%d\t%s\n' % (os.path.join(out, 'cards', c['file']), c['language'],
                                  os.path.join(out, 'results', c['file'] + '.xml')))
EOF

# One core, as a card is read on the user's machine.
pin=()
if command -v taskset > /dev/null; then pin=(taskset -c "$core"); fi
set +e
OMP_THREAD_LIMIT=1 "${pin[@]}" "$driver" "$build/bin" "$out/list.tsv" > "$out/driver.txt"
rc=$?
set -e
[ $rc -le 1 ] || { cat "$out/driver.txt"; exit 1; }
/usr/bin/python3 -B "$here/score.py" --cards "$out/cards" --results "$out/results" --driver "$out/driver.txt" "${floor[@]}"
