#!/usr/bin/env bash
# Installs the packages, configures and builds into build/, then prints how long the configure and
# build took: wall time, and the processor time of every compiler and linker run
# (user + system), which a machine busy with other work inflates far less than the wall time.
# With ccache it also prints how many compiles the cache answered. The same lines are kept in
# build/build-time.txt for the CI log.
# The environment may choose another build folder (GRIDWRIGHT_BUILD_DIR), build type
# (GRIDWRIGHT_BUILD_TYPE) and further CMake arguments (GRIDWRIGHT_CMAKE_ARGS, separated by spaces),
# as CI does to make warnings errors.
# Arguments name the targets to build (with what they depend on); without any, everything is built.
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

# Sets children_cpu_ds to the processor time (user + system) of this shell's finished child
# processes so far, in tenths of a second. "times" must run in this shell itself (in a subshell it
# counts only the subshell's children); its second line holds the children's user and system time.
children_cpu_ds=0
read_children_cpu() {
  local times_file="$build_dir/.times" value
  times > "$times_file"
  children_cpu_ds=0
  for value in $(sed -n 2p "$times_file"); do
    if [[ $value =~ ^([0-9]+)m([0-9]+)\.([0-9])[0-9]*s$ ]]; then
      children_cpu_ds=$((children_cpu_ds + (10#${BASH_REMATCH[1]} * 60 + 10#${BASH_REMATCH[2]}) * 10 +
        10#${BASH_REMATCH[3]}))
    fi
  done
  rm -f "$times_file"
}

# Tenths of a second as "Xm YY.Ys".
format_ds() {
  printf '%dm %02d.%ds' $(($1 / 600)) $(($1 / 10 % 60)) $(($1 % 10))
}

read -ra cmake_args <<< "${GRIDWRIGHT_CMAKE_ARGS:-}"
target_args=()
if [ "$#" -gt 0 ]; then
  target_args=(--target "$@")
fi

start_ns=$(date +%s%N)
read_children_cpu
start_cpu_ds=$children_cpu_ds
status=0
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${GRIDWRIGHT_BUILD_TYPE:-RelWithDebInfo}" \
  "${cmake_args[@]}" &&
  cmake --build "$build_dir" -j "$(nproc)" "${target_args[@]}" || status=$?
elapsed_ds=$((($(date +%s%N) - start_ns) / 100000000))
read_children_cpu
cpu_ds=$((children_cpu_ds - start_cpu_ds))

outcome="Build time"
if [ "$status" -ne 0 ]; then outcome="Build FAILED after"; fi
{
  printf '%s: %s wall on %s cores, %s processor time (user + system); load average %s\n' "$outcome" \
    "$(format_ds "$elapsed_ds")" "$(nproc)" "$(format_ds "$cpu_ds")" "$(cut -d ' ' -f 1-3 /proc/loadavg)"
  if [ -n "$stats_log" ] && [ -s "$stats_log" ]; then
    echo "Compiler cache, this build:"
    ccache --show-log-stats | sed -n '/^Cacheable/p; /^  Hits/p; /^  Misses/p; /^Uncacheable/p' | sed 's/^/  /'
  fi
} | tee "$summary"
exit "$status"
