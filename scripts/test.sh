#!/usr/bin/env bash
# Installs the packages, builds everything and runs every test (GUI tests under xvfb-run).
# Extra arguments go to CMake, e.g. -DCARD_WERROR=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DCARD_BUILD_TESTS=ON -DCARD_BUILD_BENCHMARKS=ON "$@"
cd "${BUILD_DIR:-build}"
ctest -j "${JOBS:-$(nproc)}" --output-on-failure --timeout 900
