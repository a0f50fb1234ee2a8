#!/usr/bin/env bash
# Runs test programs of the checking build (scripts/check.sh, build-sanitize/) suite by suite: each
# suite in one process of its own, its tests one after the other, so that work a test leaves
# waiting resumes during the next test of its suite (as it does when a screen closes while a call
# is pending) and LeakSanitizer sees, at the end of the process, what the whole suite left behind.
# ctest, which runs each test in a process of its own, sees neither.
#
# Arguments name the test programs (app_logic_tests, app_tests and host_tests when none); they are brought up to
# date first in the configured checking build (GRIDWRIGHT_SANITIZE_BUILD_DIR chooses another
# folder). Suites run side by side, as many as there are processors, except those that measure real
# time (GRIDWRIGHT_REALTIME_TESTS in tests/CMakeLists.txt), which run alone after the others, as
# under ctest. A suite whose process fails
# (a failed test, a sanitizer's report, a leak) has its log printed, and the script fails after
# all have run. The logs stay in <build>/suites/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${GRIDWRIGHT_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
programs=("$@")
if [ "${#programs[@]}" -eq 0 ]; then
  programs=(app_logic_tests app_tests host_tests)
fi
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  echo "No checking build in $build_dir: run scripts/check.sh first" >&2
  exit 2
fi
cmake --build "$build_dir" -j "$(nproc)" --target "${programs[@]}"

logs="$build_dir/suites"
rm -rf "$logs"
mkdir -p "$logs"
export QT_QPA_PLATFORM=offscreen
# LeakSanitizer on (the build's own defaults leave it off for ctest's run); what the environment
# already asks for comes after, and so wins.
export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
# Each suite's process gets a home folder of its own (tests/support/test_main.cpp makes one when
# this is unset), so that suites running side by side never share a database.
unset GRIDWRIGHT_TEST_HOME

# The real-time suites, from the filter ("A.*:B.*") that tests/CMakeLists.txt sets.
realtime="$(sed -n 's/^set(GRIDWRIGHT_REALTIME_TESTS "\(.*\)")$/\1/p' "$root/tests/CMakeLists.txt" | tr ':' '\n' |
  sed 's/\.\*$//')"

# Lines "<program path> <suite>", one per suite, in two lists: those run side by side and those run
# alone. gtest lists a suite as "Suite." (a typed or parameterised one with a comment after it) and
# its tests indented below.
jobs="$logs/jobs.txt"
alone="$logs/alone.txt"
: > "$jobs"
: > "$alone"
for program in "${programs[@]}"; do
  path="$(find "$build_dir" -type f -name "$program" -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1)"
  if [ -z "$path" ]; then
    echo "No test program $program in $build_dir" >&2
    exit 2
  fi
  "$path" --gtest_list_tests | sed -n 's/^\([^ #][^ ]*\)\.\( .*\)\{0,1\}$/\1/p' | while read -r suite; do
    if grep -qxF "$suite" <<< "$realtime"; then
      echo "$path $suite" >> "$alone"
    else
      echo "$path $suite" >> "$jobs"
    fi
  done
done

# Runs the suite of a line "<program path> <suite>" (a suite's name holds no space, a path may),
# its log in $logs.
run_suite() {
  local path="${1% *}" suite="${1##* }"
  local log="$logs/$(basename "$path")-${suite//\//_}.log"
  if "$path" --gtest_filter="$suite.*" --gtest_brief=1 > "$log" 2>&1; then
    rm -f "$log"
  else
    echo "FAILED: $(basename "$path") $suite"
  fi
}
export -f run_suite

start=$(date +%s)
count=$(($(wc -l < "$jobs") + $(wc -l < "$alone")))
echo "Running $count suites of ${programs[*]}, one process each"
failed="$logs/failed.txt"
export logs
# Whole lines, taken as they are (no quotes or blanks of xargs's own).
xargs -r -P "$(nproc)" -d '\n' -n 1 bash -c 'run_suite "$0"' < "$jobs" > "$failed"
xargs -r -P 1 -d '\n' -n 1 bash -c 'run_suite "$0"' < "$alone" >> "$failed"
echo "$count suites in $(($(date +%s) - start)) s"
if [ -s "$failed" ]; then
  sort "$failed"
  for log in "$logs"/*.log; do
    echo "==== $log"
    cat "$log"
  done
  exit 1
fi
echo "Every suite passed"
