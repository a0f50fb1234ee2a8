#!/usr/bin/env bash
# The checking build (cmake/gridwright_checks.cmake): builds in build-sanitize/ with Clang 16: the
# application's and the platform's code unit by unit (no unity batches, so a unit that uses a
# project header it does not include fails), the test programs in batches; with precompiled library
# headers, AddressSanitizer and UndefinedBehaviorSanitizer and warnings as errors; then runs the
# tests under them. Like scripts/test.sh it installs the packages first (through scripts/build.sh)
# and prints the build's wall and processor time. The environment may choose another folder
# (GRIDWRIGHT_SANITIZE_BUILD_DIR) and add CMake arguments (GRIDWRIGHT_CMAKE_ARGS).
#
# Arguments name test programs (platform_tests, engine_tests, app_logic_tests, app_tests,
# host_tests): only they and what they link are built, and only their tests run. app_logic_tests
# (the application below its widgets) builds without the widgets and screens; app_tests needs all.
# Without any, everything is built and the whole suite runs. GRIDWRIGHT_CHECK_EXCLUDE (a ctest
# regular expression) leaves the tests it names out of the run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${GRIDWRIGHT_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
GRIDWRIGHT_BUILD_DIR="$build_dir" \
  GRIDWRIGHT_CMAKE_ARGS="-DCMAKE_CXX_COMPILER=clang++-16 -DGRIDWRIGHT_SANITIZE=ON -DGRIDWRIGHT_UNITY_BUILD=OFF -DGRIDWRIGHT_UNITY_BUILD_TESTS=ON \
-DGRIDWRIGHT_PRECOMPILE_HEADERS=ON -DGRIDWRIGHT_BUILD_BENCHMARKS=OFF -DGRIDWRIGHT_WARNINGS_AS_ERRORS=ON \
${GRIDWRIGHT_CMAKE_ARGS:-}" \
  bash "$root/scripts/build.sh" "$@"
labels=()
if [ "$#" -gt 0 ]; then
  labels=(-L "^($(IFS='|'; echo "$*"))\$")
fi
exclude=()
if [ -n "${GRIDWRIGHT_CHECK_EXCLUDE:-}" ]; then
  exclude=(-E "$GRIDWRIGHT_CHECK_EXCLUDE")
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" "${labels[@]}" "${exclude[@]}"
