#!/usr/bin/env bash
# The moc cache answers a run only while every file moc read for it is unchanged, serves another
# clone with that clone's own paths, and never stores a failed run.
#   cached_moc_test.sh <path of cmake/cached_moc.sh>
# A stand-in moc writes its input and the header it "includes" into the output, names both in its
# dependency file and counts its runs.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GRIDWRIGHT_MOC_CACHE_DIR=$work/cache
unset CCACHE_DISABLE

cat > "$work/moc" <<'EOF'
#!/usr/bin/env bash
output="" input="" predefs=""
while [ $# -gt 0 ]; do
  case "$1" in
    -o) output=$2; shift ;;
    --include) predefs=$2; shift ;;
    -I*|-D*|--output-dep-file) ;;
    *) input=$1 ;;
  esac
  shift
done
echo run >> "$MOC_RUNS"
[ -z "${MOC_FAILS:-}" ] || exit 3
included=$(dirname "$input")/included.h
{ echo "moc of $(basename "$input")"; cat "$input" "$included"; } > "$output"
# The included header saved by the coach's editor while moc runs, after moc read it.
if [ -n "${MOC_EDITS_INCLUDED:-}" ]; then echo "$MOC_EDITS_INCLUDED" > "$included"; fi
printf '%s: %s \\\n  %s \\\n  %s \\\n  /usr/include/stdio.h\n' "$output" "$input" "$predefs" "$included" > "$output.d"
EOF
chmod +x "$work/moc"

# A checkout with a header, the header it includes and a build folder with automoc's files.
make_clone() {
  local root=$work/$1
  mkdir -p "$root/src" "$root/build/autogen/ABC"
  echo "class Widget { Q_OBJECT };" > "$root/src/widget.h"
  echo "#define WIDGET_SIZE 4" > "$root/src/included.h"
  echo "#define __GNUC__ 12" > "$root/build/autogen/moc_predefs.h"
  cat > "$root/build/cached_moc" <<EOF
#!/usr/bin/env bash
moc='$work/moc'
moc_identity='1 1'
source_root='$root'
build_root='$root/build'
build_place='build'
source '$script'
EOF
  chmod +x "$root/build/cached_moc"
}

runs=0
# Runs the cached moc of a clone; $2 is the number of real moc runs expected afterwards.
moc_in() {
  local root=$work/$1
  MOC_RUNS=$work/runs "$root/build/cached_moc" -DQT_CORE_LIB "-I$root/src" -I/usr/include \
    --include "$root/build/autogen/moc_predefs.h" --output-dep-file \
    -o "$root/build/autogen/ABC/moc_widget.cpp" "$root/src/widget.h"
}
expect_runs() {
  local count
  count=$(wc -l < "$work/runs")
  if [ "$count" -ne "$1" ]; then
    echo "FAIL: $2: moc ran $count times, expected $1" >&2
    exit 1
  fi
}
expect_output() {
  local output=$work/$1/build/autogen/ABC/moc_widget.cpp
  if ! grep -qxF "$2" "$output"; then
    echo "FAIL: $3: the output lacks \"$2\":" >&2
    cat "$output" >&2
    exit 1
  fi
}
: > "$work/runs"

make_clone first
moc_in first
expect_runs 1 "the first run"
expect_output first "#define WIDGET_SIZE 4" "the first run"
reference_depfile=$(cat "$work/first/build/autogen/ABC/moc_widget.cpp.d")

rm "$work/first/build/autogen/ABC/moc_widget.cpp" "$work/first/build/autogen/ABC/moc_widget.cpp.d"
moc_in first
expect_runs 1 "an unchanged second run"
expect_output first "#define WIDGET_SIZE 4" "an unchanged second run"
if [ "$(cat "$work/first/build/autogen/ABC/moc_widget.cpp.d")" != "$reference_depfile" ]; then
  echo "FAIL: a hit's dependency file differs from moc's own" >&2
  exit 1
fi

make_clone second
moc_in second
expect_runs 1 "another clone"
if ! grep -qF "$work/second/src/included.h" "$work/second/build/autogen/ABC/moc_widget.cpp.d" ||
  grep -qF "$work/first/" "$work/second/build/autogen/ABC/moc_widget.cpp.d"; then
  echo "FAIL: another clone's dependency file does not name that clone's files:" >&2
  cat "$work/second/build/autogen/ABC/moc_widget.cpp.d" >&2
  exit 1
fi

# A change in a header that moc read (not the input) makes moc run again.
echo "#define WIDGET_SIZE 5" > "$work/second/src/included.h"
moc_in second
expect_runs 2 "a changed included header"
expect_output second "#define WIDGET_SIZE 5" "a changed included header"
moc_in first
expect_runs 2 "the first clone, unchanged, after the second stored its own"
expect_output first "#define WIDGET_SIZE 4" "the first clone, unchanged"

echo "class Widget { Q_OBJECT Q_PROPERTY(int size) };" > "$work/first/src/widget.h"
moc_in first
expect_runs 3 "a changed input"

# A failing run passes its status on and stores nothing.
echo "class Widget { Q_GADGET };" > "$work/first/src/widget.h"
status=0
MOC_FAILS=1 moc_in first || status=$?
expect_runs 4 "a failing run"
if [ "$status" -ne 3 ]; then
  echo "FAIL: a failing moc's status was $status, expected 3" >&2
  exit 1
fi
moc_in first
expect_runs 5 "the run after a failure"

# A header saved while moc ran: the output was made from its old text, so no entry vouches for it.
echo "#define WIDGET_SIZE 6" > "$work/second/src/included.h"
MOC_EDITS_INCLUDED="#define WIDGET_SIZE 7" moc_in second
expect_runs 6 "a header saved while moc ran"
expect_output second "#define WIDGET_SIZE 6" "a header saved while moc ran"
moc_in second
expect_runs 7 "the run after a header was saved while moc ran"
expect_output second "#define WIDGET_SIZE 7" "the run after a header was saved while moc ran"

# An entry that lost its output (another checkout pruning it) is passed over, never served empty.
moc_in second
expect_runs 7 "an unchanged run"
for entry in "$GRIDWRIGHT_MOC_CACHE_DIR"/*/*/*/; do rm -f "$entry/output"; done
moc_in second
expect_runs 8 "an entry without its output"
expect_output second "#define WIDGET_SIZE 7" "an entry without its output"

# Turned off with the compiler cache.
CCACHE_DISABLE=1 moc_in first
expect_runs 9 "CCACHE_DISABLE"
echo "PASS"
