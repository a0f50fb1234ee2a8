#!/usr/bin/env bash
# Builds everything and runs every test headless (Qt's offscreen platform).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${GRIDWRIGHT_BUILD_DIR:-$root/build}" --output-on-failure -j "$(nproc)"
