# Sourced by the two drive scripts (drive.sh, navit-drive.sh); their installed copies carry it in
# themselves. The caller defines usage and sets here, and the variables of the options below
# before it reads its words.

program=$(basename "$0")
# In the source tree the version is the project's; a configured copy has its own.
version=@KERBSENTRY_VERSION@
case $version in
  @*) version=$(sed -n 's/^project(Kerbsentry VERSION \([0-9.]*\).*/\1/p' "$here/../CMakeLists.txt" 2>/dev/null) ;;
esac

die() { echo "$program: $*" >&2; exit 1; }
usage_error() { echo "$program: $*; try --help" >&2; exit 2; }

# ks_option_word WORD: the option in arg, with the value given after "=" in value.
ks_option_word() {
  arg=$1 value="" has_value=0 shifted=0
  case $arg in
    --*=*) value=${arg#*=}; arg=${arg%%=*}; has_value=1 ;;
  esac
}

# ks_take WORDS...: the option's value in value, after "=" or the next word (then shifted=1).
ks_take() {
  if [ $has_value = 0 ]; then
    [ $# -gt 0 ] || usage_error "$arg needs a value"
    value=$1
    shifted=1
  fi
}

# ks_drive_option WORDS...: the options both scripts take, into help, version, gpsd, overlays,
# root, registry, warn, navigate, trace, sound_log, setup_only and build; a usage error for any
# other word.
ks_drive_option() {
  case $arg in
    --help|-h) usage; exit 0 ;;
    --version) echo "$program $version"; exit 0 ;;
    --gpsd)
      # HOST:PORT may be left out; a following option is never taken for it.
      if [ $has_value = 1 ]; then gpsd=$value
      elif [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then gpsd=$1; shifted=1; fi ;;
    --overlays) ks_take "$@"; overlays=$value ;;
    --device-root) ks_take "$@"; root=$value ;;
    --registry) ks_take "$@"; registry=$value ;;
    --warn) warn=1 ;;
    --navigate) navigate=1 ;;
    --trace) ks_take "$@"; trace=$value ;;
    --sound-log) ks_take "$@"; sound_log=$value ;;
    --setup-only) setup_only=1 ;;
    --build) ks_take "$@"; build=$value ;;
    -*) usage_error "unknown option '$arg'" ;;
    *) usage_error "unexpected argument '$arg'" ;;
  esac
}

# ks_check_map_name NAME: a usage error unless NAME can name a map folder.
ks_check_map_name() {
  case $1 in
    *[!A-Za-z0-9\ _-]*) usage_error "--map wants letters, digits, blanks, - and _: $1" ;;
  esac
}

# ks_gpsd_port: gpsd's port 2947 where --gpsd named the host alone.
ks_gpsd_port() {
  case $gpsd in
    *:*) ;;
    *) gpsd="$gpsd:2947" ;;
  esac
}

# ks_find_program NAME FOLDER: the program in the --build tree (its tools/FOLDER), beside this
# script, in the source tree's build, else on $PATH; nothing when it is nowhere.
ks_find_program() {
  local name=$1 sub=$2
  if [ -n "$build" ]; then
    [ ! -x "$build/tools/$sub/$name" ] || echo "$build/tools/$sub/$name"
  elif [ -x "$here/$name" ]; then
    echo "$here/$name"
  elif [ -x "$here/../build/tools/$sub/$name" ]; then
    echo "$here/../build/tools/$sub/$name"
  elif command -v "$name" >/dev/null; then
    command -v "$name"
  fi
}

# ks_run_kerbsentry MESSAGE: starts kerbsentry on the device with the options given, says
# MESSAGE and waits for it to end; a failure when it ends badly. Its pid joins pids.
ks_run_kerbsentry() {
  local ks_args=(--device-root "$root") ks_pid status
  [ -z "$trace" ] || ks_args+=(--trace "$trace")
  [ -z "$sound_log" ] || ks_args+=(--sound-log "$sound_log")
  [ $navigate = 0 ] || ks_args+=(--accept-disclaimer --navigate)
  "$kerbsentry" "${ks_args[@]}" &
  ks_pid=$!
  pids+=("$ks_pid")
  echo "$program: $1"
  set +e
  wait "$ks_pid"
  status=$?
  set -e
  [ "$status" = 0 ] || die "kerbsentry ended with status $status"
}
