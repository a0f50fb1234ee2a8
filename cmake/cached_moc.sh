# Runs Qt's moc through a cache that every checkout of the repository on this machine shares, the
# way ccache serves the compiler: a clone built before answers its moc runs from the cache instead of
# running moc again (moc reads every header a header includes, Qt's and the standard library's among
# them: about two seconds of processor time for each of the build's ~150 runs).
#
# Read by bash from the launcher that cmake/gridwright_target.cmake writes into the build folder and
# names as automoc's moc; the launcher sets
#   moc, moc_identity          the real moc and its size and time when the build was configured
#   source_root, build_root    the checkout and the build folder
#   build_place                the build folder relative to the checkout
# and passes moc's arguments on.
#
# Only the form automoc uses is cached: options, "--output-dep-file", "-o <output>" and one input;
# anything else runs moc directly. An entry is found by the moc program, the input's and the
# predefined-macro file's contents and the arguments, with the checkout's and the build folder's
# paths written as placeholders, and is used only while every file moc read for it is unchanged:
# files of the checkout or the build folder by content, the system's headers by size and time.
# moc's output names its input by a path relative to the output, so an entry serves any clone
# whose build folder lies in the same place relative to its checkout. CCACHE_DISABLE turns this
# cache off too.
#
# Starting a process is the cost that matters on a hit, so a hit starts three (no subshells, no
# cut or cat): the key's hash, the hashes of the checkout's files, the sizes and times of the rest.
# Their answers pass through "<output>.cache" beside the output, left there for the next run.

run_moc() { exec "$moc" "$@"; }

case "${CCACHE_DISABLE:-}" in
  "" | 0 | [Ff][Aa][Ll][Ss][Ee] | [Nn][Oo]) ;;
  *) run_moc "$@" ;;
esac
if [ -n "${GRIDWRIGHT_MOC_CACHE_DIR:-}" ]; then
  cache=$GRIDWRIGHT_MOC_CACHE_DIR
elif [ -n "${XDG_CACHE_HOME:-}" ]; then
  cache=$XDG_CACHE_HOME/gridwright-moc
elif [ -n "${HOME:-}" ]; then
  cache=$HOME/.cache/gridwright-moc
else
  run_moc "$@"
fi

output="" input="" predefs="" depfile_wanted=0
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    -o) output=${args[i + 1]:-}; i=$((i + 1)) ;;
    --include) predefs=${args[i + 1]:-}; i=$((i + 1)) ;;
    --output-dep-file) depfile_wanted=1 ;;
    -*) ;;
    *) if [ -n "$input" ]; then run_moc "$@"; fi; input=${args[i]} ;;
  esac
done
if [ -z "$output" ] || [ -z "$input" ] || [ "$depfile_wanted" -ne 1 ] || [ ! -f "$predefs" ]; then
  run_moc "$@"
fi
depfile="$output.d"
scratch="$output.cache"

# A path with the checkout and the build folder written as placeholders, and back; the result is
# left in REPLY.
to_portable() {
  REPLY="$1/"
  REPLY=${REPLY//"$build_root/"/@BUILD@/}
  REPLY=${REPLY//"$source_root/"/@SOURCE@/}
  REPLY=${REPLY%/}
}
from_portable() {
  REPLY=${1//@BUILD@/"$build_root"}
  REPLY=${REPLY//@SOURCE@/"$source_root"}
}

# Reads a whole text file into REPLY; fails when the file cannot be opened.
read_file() {
  REPLY=""
  { IFS= read -r -d '' REPLY || true; } 2> /dev/null < "$1"
}

# The state of the files an entry depends on, as it is now, into REPLY: the content hashes of the
# checkout's and the build folder's files, then size and time of the others. The portable paths come
# one per line in the file named by $1. Fails when a file is gone.
state_of_deps() {
  local portable own=() system=() line state=""
  while IFS= read -r portable; do
    from_portable "$portable"
    [ -e "$REPLY" ] || return 1
    if [[ $portable == @* ]]; then own+=("$REPLY"); else system+=("$REPLY"); fi
  done < "$1"
  if [ ${#own[@]} -gt 0 ]; then
    sha256sum "${own[@]}" > "$scratch" || return 1
    while IFS=' ' read -r line _; do state+="$line"$'\n'; done < "$scratch"
  fi
  if [ ${#system[@]} -gt 0 ]; then
    stat -c '%n %s %Y' "${system[@]}" > "$scratch" || return 1
    read_file "$scratch"
    state+=$REPLY
  fi
  REPLY=$state
}

# The entry's key: the hash of moc, where the build folder lies, the arguments (portable), the
# input's and the predefined macros' contents.
key_text="cached_moc 2"$'\n'"$moc_identity"$'\n'"$build_place"$'\n'
for arg in "$@"; do
  to_portable "$arg"
  key_text+="$REPLY"$'\n'
done
sha256sum - "$input" "$predefs" <<< "$key_text" > "$scratch" 2> /dev/null || run_moc "$@"
key=""
while IFS=' ' read -r line _; do key+=${line:0:22}; done < "$scratch"
folder="$cache/${key:0:2}/$key"

# A hit: the first entry whose files are all as they were. The output is written through bash alone.
for entry in "$folder"/*/; do
  entry=${entry%/}
  [ -f "$entry/state" ] || continue
  state_of_deps "$entry/deps" || continue
  current=$REPLY
  read_file "$entry/state" || continue
  [ "$current" = "$REPLY" ] || continue
  # An entry being pruned by another checkout's configure step may have lost its files.
  read_file "$entry/output" && [ -n "$REPLY" ] && [ -f "$entry/depfile" ] || continue
  printf '%s' "$REPLY" > "$output" || break
  while IFS= read -r line || [ -n "$line" ]; do
    from_portable "$line"
    printf '%s\n' "$REPLY"
  done < "$entry/depfile" > "$depfile" || break
  : > "$entry/used"
  exit 0
done

# Files moc reads are checked against this mark before the entry is stored: a header saved while moc
# ran may have been read in its old form, and its new content must not vouch for this output.
started="$output.cache-started"
: > "$started" || run_moc "$@"
"$moc" "$@"
status=$?
if [ $status -ne 0 ] || [ ! -f "$depfile" ]; then exit $status; fi

# Store what moc wrote, with the files it read. A path holding a space is written escaped in the
# dependency file; such an entry is not stored.
store() {
  local staging="$folder/.staging.$$.$RANDOM" text path paths
  mkdir -p "$staging" || return 1
  read_file "$depfile"
  text=${REPLY//\\$'\n'/ }
  text=${text#*: }
  [[ $text == *\\* ]] && return 1
  read -r -a paths <<< "$text"
  for path in "${paths[@]}"; do
    to_portable "$path"
    printf '%s\n' "$REPLY"
  done > "$staging/deps" || return 1
  while IFS= read -r path || [ -n "$path" ]; do
    to_portable "$path"
    printf '%s\n' "$REPLY"
  done < "$depfile" > "$staging/depfile" || return 1
  read_file "$output"
  printf '%s' "$REPLY" > "$staging/output" || return 1
  state_of_deps "$staging/deps" || return 1
  printf '%s' "$REPLY" > "$staging/state" || return 1
  while IFS= read -r path; do
    from_portable "$path"
    if [[ $path == @* ]] && [ "$REPLY" -nt "$started" ]; then return 1; fi
  done < "$staging/deps"
  : > "$staging/used"
  mv -T "$staging" "$folder/$$.$RANDOM" 2> /dev/null
}
store || rm -rf "$folder"/.staging.$$.* 2> /dev/null
exit 0
