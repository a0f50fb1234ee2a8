#!/usr/bin/env bash
# The README's two commands on a fresh checkout: scripts/run.sh builds only the program's target
# (which brings libApp.so and the media plug-ins with it) and starts the program; scripts/test.sh
# builds every target and runs ctest.
#   entry_scripts_test.sh <path of scripts/>
# The scripts run in a small checkout of their own with stand-ins for the package check, cmake and
# ctest, which write down how they were called.
set -euo pipefail
scripts=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

checkout=$work/checkout
mkdir -p "$checkout/scripts" "$work/tools"
cp "$scripts/build.sh" "$scripts/run.sh" "$scripts/test.sh" "$checkout/scripts/"
printf '#!/usr/bin/env bash\nexit 0\n' > "$checkout/scripts/install_deps.sh"
calls=$work/calls
# cmake: a configure call does nothing; a build call leaves a program that says it started.
cat > "$work/tools/cmake" <<'TOOL'
#!/usr/bin/env bash
echo "cmake $*" >> "$CALLS"
if [ "$1" = --build ]; then
  mkdir -p "$2/bin"
  printf '#!/usr/bin/env bash\necho "program $*" >> "%s"\n' "$CALLS" > "$2/bin/Gridwright"
  chmod +x "$2/bin/Gridwright"
fi
TOOL
printf '#!/usr/bin/env bash\necho "ctest $*" >> "$CALLS"\n' > "$work/tools/ctest"
chmod +x "$work/tools/cmake" "$work/tools/ctest"

failures=0
# expect <what> <pattern> <file>: the file holds a line matching the pattern (an extended regex).
expect() {
  if ! grep -qE -- "$2" "$3"; then
    echo "FAIL: $1; the calls were:" >&2
    cat "$3" >&2
    failures=$((failures + 1))
  fi
}
refuse() {
  if grep -qE -- "$2" "$3"; then
    echo "FAIL: $1; the calls were:" >&2
    cat "$3" >&2
    failures=$((failures + 1))
  fi
}

unset GRIDWRIGHT_BUILD_DIR GRIDWRIGHT_BUILD_TYPE GRIDWRIGHT_CMAKE_ARGS
export CALLS=$calls PATH="$work/tools:$PATH"

: > "$calls"
rm -rf "$checkout/build"
bash "$checkout/scripts/run.sh" --flag > /dev/null
expect "run.sh configures" "^cmake -S $checkout -B $checkout/build " "$calls"
expect "run.sh builds the program's target" "^cmake --build $checkout/build .*--target Gridwright\$" "$calls"
refuse "run.sh builds nothing else" "^cmake --build .*--target .*Gridwright." "$calls"
expect "run.sh starts the program with its arguments" "^program --flag\$" "$calls"

: > "$calls"
rm -rf "$checkout/build"
bash "$checkout/scripts/test.sh" > /dev/null
expect "test.sh builds" "^cmake --build $checkout/build " "$calls"
refuse "test.sh builds every target" "^cmake --build .*--target" "$calls"
expect "test.sh runs the tests" "^ctest --test-dir $checkout/build " "$calls"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "run.sh builds only the program; test.sh builds everything and runs the tests"
