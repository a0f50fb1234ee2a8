#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer) in build-fuzz/ and runs each for a few
# seconds (GRIDWRIGHT_FUZZ_SECONDS, 15 by default) from its seed corpus in fuzz/corpus/. The build
# goes through scripts/build.sh, so it prints its wall and processor time as the main build does.
# New inputs the runs find are kept in the build folder, never among the committed seeds. A broken
# property or a memory error ends the run with the input that caused it (in build-fuzz/findings/)
# and makes this script fail.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${GRIDWRIGHT_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${GRIDWRIGHT_FUZZ_SECONDS:-15}"

GRIDWRIGHT_BUILD_DIR="$build_dir" \
  GRIDWRIGHT_CMAKE_ARGS="-DGRIDWRIGHT_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 ${GRIDWRIGHT_CMAKE_ARGS:-}" \
  bash "$root/scripts/build.sh"

mkdir -p "$build_dir/findings"
for reader in play_json document_codec channel_codec; do
  corpus="$build_dir/corpus/$reader"
  mkdir -p "$corpus"
  echo "Fuzzing the $reader reader for $seconds s"
  "$build_dir/fuzz/${reader}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build_dir/findings/$reader-" "$corpus" "$root/fuzz/corpus/$reader"
done
