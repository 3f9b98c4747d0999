#!/usr/bin/env bash
# Checks that a toolbox build exports exactly the listed functions, each under the given
# symbol version node, and nothing else.
# usage: check_exports.sh <library.so> <version node> <list of names>
set -euo pipefail
lib=$1 node=$2 list=$3
actual=$(nm -D --with-symbol-versions --defined-only "$lib" | awk '$2 != "A" {print $3}' | sort)
expected=$(sed "s/\$/@@$node/" "$list" | sort)
if [[ "$actual" != "$expected" ]]; then
  echo "exports of $lib differ from the list (< expected, > actual):"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
nodes=$(nm -D --with-symbol-versions --defined-only "$lib" | awk '$2 == "A" {print $3}')
[[ "$nodes" == "$node" ]] || { echo "version nodes of $lib: $nodes (expected $node)"; exit 1; }
echo "$lib: $(echo "$actual" | wc -l) functions under $node"
