#!/usr/bin/env bash
# Builds the tests with a sanitizer in a folder of its own and runs them there; any report
# fails the run.
#   bash scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer, every test
#                                      (build-asan/)
#   bash scripts/sanitize.sh thread    ThreadSanitizer, the suites that run threads (build-tsan/)
# Only what the tests need is built: benchmarks are off and the main program is left out; the
# thread run builds its suites and what goes into the program folder only. The suppression
# files in scripts/sanitizers/ name only outside libraries that are not built with the sanitizer,
# plus the one deliberate leak of the program.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
KIND=${1:?usage: sanitize.sh address|thread}
JOBS=${JOBS:-$(nproc)}

# The suites that run threads: the card list reader (carddb_test), the card list pane and its
# filler thread, the recognition front end whose entry points share one lock, and the capture
# flow's recognition worker; the serial port read while a scripted line answers; the exchange
# wizards with their exchange thread, phone connection test and SIM free-space reader, over the
# scripted back-ends and over this system's own.
THREADED_TESTS=(carddb_test views_card_list_gui_test recogate_test capture_core_test serial_test
                exchange_wizards_gui_test exchange_wizards_system_gui_test)

case "$KIND" in
  address)
    DIR=build-asan
    OPTIONS=(-DCARD_SANITIZE=ON)
    ;;
  thread)
    DIR=build-tsan
    OPTIONS=(-DCARD_SANITIZE_THREAD=ON)
    ;;
  *)
    echo "sanitize.sh: unknown kind '$KIND' (address or thread)" >&2
    exit 2
    ;;
esac

# -O1 instead of -O2 and line tables only (-g1): builds much faster, runs fast enough, keeps
# stacks readable (function, file and line).
cmake -S . -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCARD_BUILD_TESTS=ON \
  -DCARD_BUILD_BENCHMARKS=OFF "${OPTIONS[@]}" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  >/dev/null

# The outputs of the default build, as paths in the build folder (bin/x.so, tests/x_test,
# lib/libx.a, data/program_data for a custom target ...).
leaves() {
  ninja -C "$DIR" -t query "$1" |
    awk '/^  input:/ {inputs = 1; next} /^  outputs:/ {inputs = 0} inputs {print $1}' |
    while read -r t; do
      case "$t" in
        */all | all) leaves "$t" ;;
        *) echo "$t" ;;
      esac
    done
}

# Of the given outputs, those that fill the program folder at run time: the deliverable
# libraries and programs (bin/) and the data files (custom targets).
program_folder_outputs() {
  grep -v -e '^lib/' -e '^tests/' -e '^bench/' -e '^tools/'
}

if [ "$KIND" = thread ]; then
  # The chosen suites and what they load or read at run time.
  mapfile -t TARGETS < <(printf 'tests/%s\n' "${THREADED_TESTS[@]}"; leaves all | program_folder_outputs)
else
  # Every test with what it loads, runs or reads.
  mapfile -t TARGETS < <(leaves all)
fi
# Never the main program.
mapfile -t TARGETS < <(printf '%s\n' "${TARGETS[@]}" | grep -vx 'bin/pallwick')
echo "sanitize.sh: building ${#TARGETS[@]} targets in $DIR with $JOBS jobs"
ninja -C "$DIR" -j "$JOBS" "${TARGETS[@]}"

SUPP=$ROOT/scripts/sanitizers
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1
export LSAN_OPTIONS=suppressions=$SUPP/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=suppressions=$SUPP/tsan.supp:halt_on_error=1:second_deadlock_stack=1:print_suppressions=0

cd "$DIR"
if [ "$KIND" = thread ]; then
  REGEX="^($(IFS='|'; echo "${THREADED_TESTS[*]}"))\$"
  ctest -j "$JOBS" --output-on-failure --timeout 1200 -R "$REGEX"
else
  ctest -j "$JOBS" --output-on-failure --timeout 1200
fi
