#!/usr/bin/env bash
# Runs the binding test under LD_DEBUG=bindings and checks that the dynamic linker bound each
# consumer library's toolbox calls to the build it linked, under that build's version node.
# usage: check_bindings.sh <binding test executable>
set -euo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
LD_DEBUG=bindings LD_DEBUG_OUTPUT="$log" "$1" --gtest_filter='Binding.EachConsumerReachesItsOwnBuild' >/dev/null
lines=$(cat "$log"*)
rm -f "$log"*
check() {  # consumer, library, node
  if ! grep -E "binding file [^ ]*/$1 \[0\] to [^ ]*/$2 \[0\]: normal symbol \`ZQMemAlloc' \[$3\]" <<<"$lines" >/dev/null; then
    echo "no binding of ZQMemAlloc from $1 to $2 [$3]"
    grep ZQMemAlloc <<<"$lines" || true
    exit 1
  fi
  if grep -E "binding file [^ ]*/$1 \[0\] to [^ ]*/$4 \[0\]: normal symbol \`ZQ" <<<"$lines" >/dev/null; then
    echo "$1 has toolbox bindings to $4"
    exit 1
  fi
}
check toolbox_probe_debug.so Glyphbenchd.so GLYPHBENCHD_1 Glyphbench.so
check toolbox_probe_release.so Glyphbench.so GLYPHBENCH_1 Glyphbenchd.so
echo "each consumer is bound to its own toolbox build"
