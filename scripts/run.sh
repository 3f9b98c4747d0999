#!/usr/bin/env bash
# Installs the packages, builds everything and starts the card manager from its program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
CARD_BUILD_TESTS=${CARD_BUILD_TESTS:-OFF}
bash scripts/build.sh -DCARD_BUILD_TESTS="$CARD_BUILD_TESTS" -DCARD_BUILD_BENCHMARKS=OFF
cd "${BUILD_DIR:-build}/bin" && exec ./pallwick "$@"
