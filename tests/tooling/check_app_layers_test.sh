#!/usr/bin/env bash
# The app's layer check passes the trees that keep the rules and fails, naming the file and the
# reason, every tree that breaks one, however the include is written.
#   check_app_layers_test.sh <path of cmake/check_app_layers.cmake> <cmake program>
# Each case is a small checkout (app/ and whatever else it names) checked against four layers.
set -euo pipefail
script=$1
cmake=${2:-cmake}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rules="utils:;models:utils;widgets:models,utils;screens:widgets,models,utils"

failures=0
# check <name> <pass|fail> <text the failure names, or ""> <path>=<content>...
check() {
  local name=$1 expected=$2 reason=$3
  shift 3
  local root=$work/$((++case_number))
  local file
  for file in "$@"; do
    mkdir -p "$(dirname "$root/${file%%=*}")"
    printf '%s\n' "${file#*=}" > "$root/${file%%=*}"
  done
  local output status=0
  output=$("$cmake" -DROOT="$root/app" "-DRULES=$rules" -DSTAMP="$root/stamp" -P "$script" 2>&1) || status=$?
  if [ "$expected" = pass ] && { [ "$status" -ne 0 ] || [ ! -f "$root/stamp" ]; }; then
    echo "FAIL: $name: the check refused the tree:" >&2
    echo "$output" >&2
    failures=$((failures + 1))
  elif [ "$expected" = fail ] && { [ "$status" -eq 0 ] || [ -f "$root/stamp" ]; }; then
    echo "FAIL: $name: the check passed the tree" >&2
    failures=$((failures + 1))
  elif [ "$expected" = fail ] && ! grep -qF -- "$reason" <<< "$output"; then
    echo "FAIL: $name: the failure does not say \"$reason\":" >&2
    echo "$output" >&2
    failures=$((failures + 1))
  fi
}
case_number=0

check "a file includes its own folder's header by its name" pass "" \
  'app/models/play.cpp=#include "play.h"' 'app/models/play.h=#pragma once'
check "a file includes its own moc output" pass "" \
  'app/widgets/chip.cpp=#include "chip.moc"'
check "a layer includes a lower layer by its checkout path" pass "" \
  'app/widgets/chip.cpp=#include <app/models/play.h>' 'app/models/play.h=#pragma once'
check "a subfolder includes another subfolder of its layer by a relative path" pass "" \
  'app/screens/playbook/list.cpp=#include "../film/room.h"' 'app/screens/film/room.h=#pragma once'
check "the root view includes the host bridge and a screen" pass "" \
  'app/gridwright_app.cpp=#include "gridwright_app.h"
#include <app/host_bridge.h>
#include <app/screens/home.h>' 'app/gridwright_app.h=#pragma once' 'app/host_bridge.h=#pragma once'
check "a file includes the engine and Qt" pass "" \
  'app/models/play.cpp=#include <engine/method_channel.h>
#include <QString>'

check "a layer includes a higher one by its checkout path" fail \
  "app/models/play.cpp: #include <app/widgets/chip.h>" \
  'app/models/play.cpp=#include <app/widgets/chip.h>'
check "a layer includes a higher one by a relative path" fail \
  "app/models/play.cpp: #include \"../widgets/chip.h\"" \
  'app/models/play.cpp=#include "../widgets/chip.h"' 'app/widgets/chip.h=#pragma once'
check "a layer includes a higher one by a quoted checkout path" fail \
  "(app/models may include only: models, utils)" \
  'app/models/play.cpp=#include "app/widgets/chip.h"'
check "a subfolder reaches a higher layer by a relative path" fail \
  "app/widgets/film/strip.cpp: #include \"../../screens/home.h\"" \
  'app/widgets/film/strip.cpp=#include "../../screens/home.h"' 'app/screens/home.h=#pragma once'
check "a screen includes the root view" fail \
  "(only the files directly in app/ may include app/gridwright_app.h)" \
  'app/screens/home.cpp=#include <app/gridwright_app.h>'
check "a widget includes the host bridge by a relative path" fail \
  "(only the files directly in app/ may include app/host_bridge.h)" \
  'app/widgets/chip.cpp=#include "../host_bridge.h"' 'app/host_bridge.h=#pragma once'
check "a model reaches the backend's film code by a relative path" fail \
  "(the backend's own rights are not for the app)" \
  'app/models/play.cpp=#include "../../platform/film/film_room_rules.h"' \
  'platform/film/film_room_rules.h=#pragma once'
check "a header includes a whole Qt module" fail \
  "(include the Qt classes the header uses, not the whole module)" \
  'app/widgets/chip.h=#include <QtWidgets>'
check "a folder without a layer" fail \
  "the folder app/extras has no layer" \
  'app/extras/thing.cpp=#include "thing.h"'

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "PASS"
