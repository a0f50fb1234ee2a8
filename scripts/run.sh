#!/usr/bin/env bash
# Builds Gridwright and starts it on the embedded backend.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh"
exec "${GRIDWRIGHT_BUILD_DIR:-$root/build}/bin/Gridwright" "$@"
