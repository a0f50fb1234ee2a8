#!/usr/bin/env bash
# Installs the packages, configures and builds everything into build/, then prints how long the
# configure and build took (wall time) and, with ccache, how many compiles the cache answered.
# The same lines are kept in build/build-time.txt for the CI log.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install_deps.sh"
build_dir="${GRIDWRIGHT_BUILD_DIR:-$root/build}"
summary="$build_dir/build-time.txt"
mkdir -p "$build_dir"
rm -f "$summary"

# A build folder configured for another place (the checkout was moved or copied with it) would
# make CMake refuse to run: forget that configuration and configure afresh here.
cache="$build_dir/CMakeCache.txt"
if [ -f "$cache" ] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$cache"; then
  echo "The build folder was configured for $(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache"); configuring it for $root"
  rm -rf "$cache" "$build_dir/CMakeFiles"
fi

# This build's own cache counters, apart from everything else the cache has seen.
stats_log=""
if command -v ccache > /dev/null; then
  stats_log="$build_dir/ccache-stats.log"
  rm -f "$stats_log"
  export CCACHE_STATSLOG="$stats_log"
fi

start_ns=$(date +%s%N)
status=0
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${GRIDWRIGHT_BUILD_TYPE:-RelWithDebInfo}" &&
  cmake --build "$build_dir" -j "$(nproc)" || status=$?
elapsed_ds=$((($(date +%s%N) - start_ns) / 100000000))

outcome="Build time"
if [ "$status" -ne 0 ]; then outcome="Build FAILED after"; fi
{
  printf '%s: %dm %02d.%ds wall on %s cores\n' "$outcome" $((elapsed_ds / 600)) $((elapsed_ds / 10 % 60)) \
    $((elapsed_ds % 10)) "$(nproc)"
  if [ -n "$stats_log" ] && [ -s "$stats_log" ]; then
    echo "Compiler cache, this build:"
    ccache --show-log-stats | sed -n '/^Cacheable/p; /^  Hits/p; /^  Misses/p; /^Uncacheable/p' | sed 's/^/  /'
  fi
} | tee "$summary"
exit "$status"
