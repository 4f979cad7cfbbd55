#!/usr/bin/env bash
# The libraries under src/ and the other libraries each one's files include ("data/..." is
# kerbsentry_data, "data/ui/..." kerbsentry_data_ui). --check: fails, naming the file and the
# include, when a library includes one of its own layer or above (HACKING's layer rule).
# Usage: scripts/include_graph.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."

# The layers, lowest first. A library may include the libraries of the layers below its own.
layers=(
  "platform"
  "navlink"
  "data"
  "detect"
  "record sync"
  "platform_ui platform_x11"
  "ui"
  "data_ui detect_ui"
  "record_ui sync_ui"
  "app"
)

lib_of() {  # a file's folder below src/ -> its library
  case $1 in
    */ui) echo "${1%/ui}_ui" ;;
    */x11) echo "${1%/x11}_x11" ;;
    *) echo "$1" ;;
  esac
}

layer_of() {  # a library -> its layer's number, empty when no layer names it
  local i
  for i in "${!layers[@]}"; do
    if [[ " ${layers[$i]} " == *" $1 "* ]]; then
      echo "$i"
      return
    fi
  done
}

check=0
[ "${1:-}" = "--check" ] && check=1
faults=0
for dir in $(find src -name '*.h' -o -name '*.cpp' | sed 's|^src/||; s|/[^/]*$||' | sort -u); do
  lib=$(lib_of "$dir")
  own=$(layer_of "$lib")
  if [ -z "$own" ]; then
    echo "src/$dir: library $lib is in no layer of $0" >&2
    faults=$((faults + 1))
    continue
  fi
  deps=()
  while IFS=: read -r file inc; do
    dep=$(lib_of "${inc%/*}")
    [ "$dep" = "$lib" ] && continue
    deps+=("$dep")
    theirs=$(layer_of "$dep")
    if [ -z "$theirs" ] || [ "$theirs" -ge "$own" ]; then
      echo "$file: $lib includes \"$inc\", and $dep is ${theirs:+not below $lib}${theirs:-in no layer}" >&2
      faults=$((faults + 1))
    fi
  done < <(grep -H -o '^#include "[a-z0-9_]*/[^"]*"' src/"$dir"/*.h src/"$dir"/*.cpp 2>/dev/null |
             sed 's|:#include "|:|; s|"$||')
  if [ "$check" -eq 0 ]; then
    echo "$lib -> $(printf '%s\n' "${deps[@]}" | sort -u | tr '\n' ' ')"
  fi
done
if [ "$faults" -gt 0 ]; then
  echo "$faults include(s) against the layer rule" >&2
  exit 1
fi
