#!/usr/bin/env bash
# Every program built in tools/ (found, not listed, so a new tool is checked too) and the two
# drive scripts, without a display: --help on standard output with exit 0, one usage block,
# naming --device-root; --version giving the project's one version; a word it does not know
# refused with exit 2 and one line on standard error naming the word. Then, per program, an
# option given as --opt=value and as --opt value does the same.
set -euo pipefail
build=$1
source_dir=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export KERBSENTRY_DEVICE_ROOT=$work/default-device
failures=0
fail() { echo "options_test: $*" >&2; failures=$((failures + 1)); }
run() {  # name args... : status in $status, output in $work/out and $work/err
  set +e
  "$@" >"$work/out" 2>"$work/err" </dev/null
  status=$?
  set -e
}

programs=()
while IFS= read -r exe; do
  programs+=("$exe")
done < <(find "$build/tools" -mindepth 2 -maxdepth 2 -type f -executable ! -name '*.so' | sort)
[ ${#programs[@]} -ge 6 ] || { echo "options_test: only ${#programs[@]} programs found" >&2; exit 1; }
programs+=("$build/kerbsentry-gps-drive" "$build/kerbsentry-navit-drive")

# A stray word is a subcommand where the program has subcommands, else an argument it does not
# take; kerbsentry-nav reads its request first, and kerbsentry-osm takes it for a file.
stray_word_error() {  # program: the reason its usage error gives for the word "frob"
  case $1 in
    kerbsentry-ov2 | kerbsentry-reg | kerbsentry-log | kerbsentry-catalogue | kerbsentry-sync)
      echo "unknown subcommand 'frob'" ;;
    kerbsentry-nav) echo "unknown request or wrong arguments: frob" ;;
    kerbsentry-osm) echo "" ;;
    *) echo "unexpected argument 'frob'" ;;
  esac
}
# One line on standard error, "NAME: REASON; try --help", nothing on standard output, exit 2.
expect_usage_error() {  # name reason words...
  local name=$1 reason=$2
  shift 2
  [ "$status" = 2 ] || fail "$name $*: exit $status, not 2"
  [ ! -s "$work/out" ] || fail "$name $*: wrote to standard output"
  [ "$(wc -l <"$work/err")" = 1 ] || fail "$name $*: not one line: $(cat "$work/err")"
  [ "$(cat "$work/err")" = "$name: $reason; try --help" ] ||
    fail "$name $*: '$(cat "$work/err")', not '$name: $reason; try --help'"
}

for exe in "${programs[@]}"; do
  name=$(basename "$exe")
  run "$exe" --help
  [ "$status" = 0 ] || fail "$name --help: exit $status: $(head -3 "$work/err")"
  [ -s "$work/out" ] || fail "$name --help: nothing on standard output"
  # The web-service stand-in keeps no device.
  if [ "$name" != spotbank-sim ]; then
    grep -q -- "--device-root" "$work/out" || fail "$name --help does not name --device-root"
  fi
  grep -q -- "--version" "$work/out" || fail "$name --help does not name --version"
  usages=$(grep -c -i "^usage:" "$work/out" || true)
  [ "$usages" = 1 ] || fail "$name --help: $usages usage blocks, not 1"

  run "$exe" --version
  [ "$status" = 0 ] || fail "$name --version: exit $status"
  [ "$(cat "$work/out")" = "$name $version" ] ||
    fail "$name --version printed '$(cat "$work/out")', not '$name $version'"

  run "$exe" --no-such-option
  expect_usage_error "$name" "unknown option '--no-such-option'" --no-such-option
  run "$exe" --no-such-option=1
  expect_usage_error "$name" "unknown option '--no-such-option'" --no-such-option=1
  reason=$(stray_word_error "$name")
  if [ -n "$reason" ]; then
    # kerbsentry-nav opens the device before it looks at the request.
    before=()
    [ "$name" != kerbsentry-nav ] || before=(--device-root "$work/device")
    run "$exe" ${before[@]+"${before[@]}"} frob
    expect_usage_error "$name" "$reason" frob
  fi
done

# A request of kerbsentry-nav with a word too few or too many is refused as an unknown one.
for words in "add-poi A 1" "delete-poi A 1 2 3" "position 1"; do
  run "$build/tools/nav/kerbsentry-nav" --device-root "$work/device" $words
  expect_usage_error kerbsentry-nav "unknown request or wrong arguments: ${words%% *}" $words
done

# Same result with --opt=value and --opt value. Each row: a legend, then the command with
# OPT standing for the two forms of one option (before "|", the option; after it, its value).
data=$source_dir/tests/data/ov2
mkdir -p "$work/device"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry]\n"DetectionInterval"=dword:000001f4\n' >"$work/seed.reg"
"$build/tools/reg/kerbsentry-reg" --device-root "$work/device" import "$work/seed.reg"
rows=(
  "ov2 format|kerbsentry-ov2 dump OPT $data/sample.ov2|--format|csv"
  "reg device root|kerbsentry-reg OPT export|--device-root|$work/device"
  "drive interval|kerbsentry-drive --device-root $work/device --map M --folder x OPT --straight 8.5,47.4,0,80,10|--interval|500"
  "navsim launcher|navsim --device-root $work/device --map Demo OPT|--install-launcher|\\Apps"
  "nav device root|kerbsentry-nav OPT clear|--device-root|$work/device"
  "osm device root|kerbsentry-osm OPT --list $source_dir/tests/data/osm/paired.osm|--device-root|$work/device"
  "catalogue map|kerbsentry-catalogue --device-root $work/device OPT list --names|--map|Options"
)
for row in "${rows[@]}"; do
  IFS='|' read -r legend command option value <<<"$row"
  read -r -a words <<<"$command"
  exe=$(printf '%s\n' "${programs[@]}" | grep "/${words[0]}$" || true)
  [ -n "$exe" ] || { fail "$legend: ${words[0]} is not built"; continue; }
  joined=() split=()
  for w in "${words[@]:1}"; do
    if [ "$w" = OPT ]; then joined+=("$option=$value"); split+=("$option" "$value");
    else joined+=("$w"); split+=("$w"); fi
  done
  run "$exe" "${joined[@]}"; s1=$status; cp "$work/out" "$work/joined"
  run "$exe" "${split[@]}"; s2=$status
  [ "$s1" = 0 ] || fail "$legend: $option=$value: exit $s1: $(head -3 "$work/err")"
  [ "$s2" = 0 ] || fail "$legend: $option $value: exit $s2: $(head -3 "$work/err")"
  cmp -s "$work/joined" "$work/out" || fail "$legend: the two forms gave different output"
done

# navsim's --gpsd takes HOST:PORT only when one follows: never the next option.
if exe=$(printf '%s\n' "${programs[@]}" | grep '/navsim$'); then
  for row in "-v|localhost:2947" "--verbose|localhost:2947" "=127.0.0.1:1|127.0.0.1:1" \
             " 127.0.0.1:1|127.0.0.1:1"; do
    IFS='|' read -r after expected <<<"$row"
    case $after in
      =*) args=("--gpsd$after") ;;
      " "*) args=(--gpsd "${after# }") ;;
      *) args=(--gpsd "$after") ;;
    esac
    run timeout 10 "$exe" --device-root "$work/device" --headless --quit-after 0 "${args[@]}"
    [ "$status" = 0 ] || fail "navsim ${args[*]}: exit $status: $(head -2 "$work/err")"
    grep -q "gpsd at $expected" "$work/err" || fail "navsim ${args[*]}: $(head -2 "$work/err")"
  done
fi

# Without a display the program says so instead of aborting.
if exe=$(printf '%s\n' "${programs[@]}" | grep '/kerbsentry$'); then
  run "$exe" --device-root "$work/device"
  [ "$status" = 1 ] || fail "kerbsentry without a display: exit $status, not 1"
  grep -q "^kerbsentry: no display" "$work/err" || fail "kerbsentry without a display: $(cat "$work/err")"
  # Its own option values are checked before Qt starts.
  for bad in "--scale 0" "--scale=9" "--scale two" "--device-root" "stray"; do
    read -r -a words <<<"$bad"
    run "$exe" "${words[@]}"
    [ "$status" = 2 ] || fail "kerbsentry $bad: exit $status, not 2"
  done
fi
[ ! -e "$KERBSENTRY_DEVICE_ROOT" ] || fail "a program touched the default device root"

if [ "$failures" -gt 0 ]; then
  echo "options_test: $failures failures" >&2
  exit 1
fi
echo ok
