#!/usr/bin/env bash
# Builds Gridwright when needed and starts it on the embedded backend. Only what the program runs
# is built: the program, libApp.so and the media plug-ins it loads from beside itself (the program's
# target depends on them); the tests and benchmarks are left to scripts/test.sh.
#
# A build folder already configured for this checkout starts at once: only ninja runs, which
# rebuilds what changed (and re-runs CMake itself when a CMakeLists.txt changed); the package check
# and the configure step are skipped. Anything else (no build yet, a build of a checkout that has
# been moved or copied, a failed build) goes through scripts/build.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${GRIDWRIGHT_BUILD_DIR:-$root/build}"
program="$build_dir/bin/Gridwright"

configured_here() {
  [ -f "$build_dir/build.ninja" ] && [ -f "$build_dir/CMakeCache.txt" ] &&
    grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build_dir/CMakeCache.txt"
}

if configured_here && command -v ninja > /dev/null; then
  if ninja -C "$build_dir" Gridwright App | sed '/^ninja: no work to do\.$/d' && [ -x "$program" ]; then
    exec "$program" "$@"
  fi
fi
bash "$root/scripts/build.sh" Gridwright
exec "$program" "$@"
