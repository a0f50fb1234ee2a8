#!/usr/bin/env bash
# scripts/check_suites.sh on a checking build of stand-ins: every suite of every program named runs
# in a process of its own with its filter, typed and parameterised suites included; the real-time
# suites run after all the others, one at a time; a suite whose process fails (a sanitizer's report
# ends it) fails the script, which prints that suite's log, and a clean run passes, wherever the
# checkout lies.
#   check_suites_test.sh <path of scripts/>
set -euo pipefail
scripts=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A checkout whose path holds a space and a quote, which the script must pass on as they are.
checkout="$work/check out's"
build=$checkout/build-sanitize
mkdir -p "$checkout/scripts" "$checkout/tests" "$build/tests" "$work/tools"
cp "$scripts/check_suites.sh" "$checkout/scripts/"
echo 'set(GRIDWRIGHT_REALTIME_TESTS "ClockTest.*:OtherClockTest.*")' > "$checkout/tests/CMakeLists.txt"
touch "$build/CMakeCache.txt"
calls=$work/calls
printf '#!/usr/bin/env bash\necho "cmake $*" >> "$CALLS"\n' > "$work/tools/cmake"
chmod +x "$work/tools/cmake"
# A test program: lists its suites; run with a filter, it writes down the suite it ran (and, for
# the real-time one, whether any other suite was still running) and fails the suite named by FAIL.
cat > "$build/tests/app_tests" <<'PROGRAM'
#!/usr/bin/env bash
if [ "$1" = --gtest_list_tests ]; then
  printf 'AlphaTest.\n  One\n  Two\nTyped/0.  # TypeParam = int\n  Three\nParam/BetaTest.\n  Four/0  # GetParam() = 1\nClockTest.\n  Ticks\n'
  exit 0
fi
suite=${1#--gtest_filter=}
suite=${suite%.\*}
if [ "$suite" = ClockTest ] && [ -n "$(ls "$RUNNING")" ]; then
  echo "app_tests $suite beside $(ls "$RUNNING")" >> "$CALLS"
fi
marker="$RUNNING/${suite//\//_}"
touch "$marker"
sleep 0.2
rm -f "$marker"
echo "app_tests $*" >> "$CALLS"
echo "app_tests $suite with ASAN_OPTIONS=${ASAN_OPTIONS:-}" >> "$CALLS"
if [ "$suite" = "${FAIL:-}" ]; then
  echo "ERROR: LeakSanitizer: detected memory leaks in $suite"
  exit 1
fi
PROGRAM
chmod +x "$build/tests/app_tests"

failures=0
expect() {
  if ! grep -qE -- "$2" "$3"; then
    echo "FAIL: $1; the file held:" >&2
    cat "$3" >&2
    failures=$((failures + 1))
  fi
}
refuse() {
  if grep -qE -- "$2" "$3"; then
    echo "FAIL: $1; the file held:" >&2
    cat "$3" >&2
    failures=$((failures + 1))
  fi
}

unset GRIDWRIGHT_SANITIZE_BUILD_DIR
export CALLS=$calls PATH="$work/tools:$PATH" RUNNING=$work/running
mkdir -p "$RUNNING"

: > "$calls"
out=$work/out
if ! FAIL= ASAN_OPTIONS=verbosity=0 bash "$checkout/scripts/check_suites.sh" app_tests > "$out" 2>&1; then
  echo "FAIL: a clean run failed:" >&2
  cat "$out" >&2
  failures=$((failures + 1))
fi
expect "the programs are brought up to date first" "^cmake --build $build .*--target app_tests\$" "$calls"
for suite in AlphaTest Typed/0 Param/BetaTest ClockTest; do
  expect "$suite runs in a process of its own" "^app_tests --gtest_filter=$suite\\.\\* " "$calls"
  expect "$suite runs with leak checking on, after what the environment asks" \
    "^app_tests $suite with ASAN_OPTIONS=detect_leaks=1:verbosity=0\$" "$calls"
done
if [ "$(grep -c '^app_tests --gtest_filter' "$calls")" -ne 4 ]; then
  echo "FAIL: each suite runs once:" >&2
  cat "$calls" >&2
  failures=$((failures + 1))
fi
refuse "the real-time suite runs alone" "beside" "$calls"
expect "a clean run says so" "^Every suite passed\$" "$out"

: > "$calls"
if FAIL=Param/BetaTest bash "$checkout/scripts/check_suites.sh" app_tests > "$out" 2>&1; then
  echo "FAIL: a run with a failing suite passed:" >&2
  cat "$out" >&2
  failures=$((failures + 1))
fi
expect "the failing suite is named" "^FAILED: app_tests Param/BetaTest\$" "$out"
expect "its log is printed" "LeakSanitizer: detected memory leaks in Param/BetaTest" "$out"
refuse "no other suite is named" "^FAILED: app_tests (AlphaTest|Typed/0|ClockTest)\$" "$out"
expect "the other suites still run" "^app_tests --gtest_filter=ClockTest\\.\\* " "$calls"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "check_suites.sh: every case passed"
