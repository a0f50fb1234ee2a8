#!/usr/bin/env bash
# The checking build (cmake/gridwright_checks.cmake): builds everything in build-sanitize/ with
# Clang 16: the application's and the platform's code unit by unit (no unity batches, so a unit that
# uses a project header it does not include fails), the test programs in batches; with precompiled
# library headers, AddressSanitizer and UndefinedBehaviorSanitizer and warnings as errors; then
# runs the whole suite under them. Like scripts/test.sh, which it runs, it installs the packages
# first and prints the build's wall and processor time. The environment may choose another folder
# (GRIDWRIGHT_SANITIZE_BUILD_DIR) and add CMake arguments (GRIDWRIGHT_CMAKE_ARGS).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
GRIDWRIGHT_BUILD_DIR="${GRIDWRIGHT_SANITIZE_BUILD_DIR:-$root/build-sanitize}" \
  GRIDWRIGHT_CMAKE_ARGS="-DCMAKE_CXX_COMPILER=clang++-16 -DGRIDWRIGHT_SANITIZE=ON -DGRIDWRIGHT_UNITY_BUILD=OFF -DGRIDWRIGHT_UNITY_BUILD_TESTS=ON \
-DGRIDWRIGHT_PRECOMPILE_HEADERS=ON -DGRIDWRIGHT_BUILD_BENCHMARKS=OFF -DGRIDWRIGHT_WARNINGS_AS_ERRORS=ON \
${GRIDWRIGHT_CMAKE_ARGS:-}" \
  bash "$root/scripts/test.sh"
