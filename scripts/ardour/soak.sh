#!/usr/bin/env bash
# Headless Ardour 7 soak for a VST3 bundle, N sessions, one process each, along one of two paths:
#
# bounce (default): one template session (a stereo track with a recorded region, its audio then
# replaced by a 440 Hz sine) is made first; each session opens a copy of it, adds the plug-in on the
# track, sets a parameter, renders the track through the plug-in into files (Ardour's bounce), saves
# and closes; optionally a second process per session reopens it, checks the plug-in and its
# parameter, renders. With an effect (-e), the first render must leave the sound unchanged; then the
# effect is written into the plug-in's state in the saved session file, and two processes in turn
# reopen the session, check the state in the file, render (the effect must be heard), save, and check
# the file still holds the effect.
#
# export (-m export): each session is new: a stereo track whose "ACE Noise" generator at -12 dB feeds
# the plug-in, Ardour's simple export of the first seconds with its default format preset (the file
# must have the range's length and carry sound), save, close; then an effect (-e, default balance) is
# written into the plug-in's state in the saved session file, and a second process reopens the
# session, checks the state, exports again (the effect must be heard: left against right, against
# the first export, as the export is normalised), saves, and checks the file still holds the effect.
#
# Reports crashes (signal), time-outs and failed checks per run and in a summary; exits 1 on any.
# Ardour 7.3's recording is not used per run: it fails now and then with no plug-in loaded at all.
# The scripts drop their references to the session's objects before closing it: freed when the
# process ends, after the engine, they crash the host (every time under MALLOC_PERTURB_).
# Ardour 7.3's AVX-512 mixing routine writes past the end of its buffer when the two buffers' addresses
# differ by 32 modulo 64 and the first is not 32-byte aligned; its export channels hit that whenever the
# heap places them so, with or without a plug-in (fixed in later Ardour). On such processors the export
# path therefore has Ardour use its AVX routines instead (ARDOUR_FPU_FLAGS), unless -A is given.
set -euo pipefail

usage() {
  cat <<'USAGE'
Usage: scripts/ardour/soak.sh [options] path/to/Plugin.vst3
  -n N          number of sessions (default 100)
  -r            reopen each saved session in a second process
  -j N          sessions run at once (default 1)
  -t SECONDS    time limit per process (default 120)
  -p NAME       plug-in name as the host lists it (default: bundle name)
  -P LABEL      parameter to set (default: first input parameter other than Bypass; "" for none)
  -v VALUE      value to set it to (default 0.25)
  -m PATH       bounce (default) or export, see above
  -s SECONDS    bounce: seconds recorded onto the template's track (default 1); export: seconds
                exported (default 3)
  -e EFFECTS    put an effect into the saved state and check it plays after two reopens (bounce; implies -r)
                or in the second export (export; default balance, which treats its channels apart): gain,
                balance, reverb, heavy, unbuildable (scripts/ardour/effects/NAME.lua) or a path to such a
                file; a comma-separated list takes them in turn, one per session
  -T SECONDS    seconds rendered after the region to check an effect's tail (default 1.5)
  -A            export: keep Ardour's AVX-512 routines, with the overrun described above
  -c            allow core dumps; a crashed run's core is kept in the work folder
  -k            keep the work folder (default: removed unless -c kept a core)
Environment variables are passed on to the host (e.g. MALLOC_CHECK_=3, LD_PRELOAD=...).
Needs Ardour 7 (scripts/install-ardour.sh); exits 77 without it.
USAGE
}

RUNS=100 REOPEN=0 JOBS=1 TIME_LIMIT=120 PLUGIN="" PARAM="*" VALUE=0.25 SECONDS_REC="" CORES=0 KEEP=0
EFFECT="" TAIL=1.5 MODE=bounce AVX512=0
while getopts ":n:rj:t:p:P:v:s:e:T:m:cAkh" opt; do
  case $opt in
    n) RUNS=$OPTARG ;;
    r) REOPEN=1 ;;
    j) JOBS=$OPTARG ;;
    t) TIME_LIMIT=$OPTARG ;;
    p) PLUGIN=$OPTARG ;;
    P) PARAM=$OPTARG ;;
    v) VALUE=$OPTARG ;;
    s) SECONDS_REC=$OPTARG ;;
    e) EFFECT=$OPTARG ;;
    T) TAIL=$OPTARG ;;
    m) MODE=$OPTARG ;;
    c) CORES=1 ;;
    A) AVX512=1 ;;
    k) KEEP=1 ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { usage >&2; exit 2; }

BUNDLE=$(realpath -e "${1%/}") || { echo "no bundle at $1" >&2; exit 2; }
[ -d "$BUNDLE/Contents/x86_64-linux" ] || { echo "$BUNDLE is not a Linux VST3 bundle" >&2; exit 2; }
case $MODE in
  bounce) SECONDS_REC=${SECONDS_REC:-1}
          [ -z "$EFFECT" ] || REOPEN=1 ;;
  export) SECONDS_REC=${SECONDS_REC:-3} EFFECT=${EFFECT:-balance}
          [ $REOPEN -eq 0 ] || { echo "-r belongs to the bounce path" >&2; exit 2; } ;;
  *) usage >&2; exit 2 ;;
esac
[[ $RUNS =~ ^[0-9]+$ && $JOBS =~ ^[1-9][0-9]*$ && $TIME_LIMIT =~ ^[1-9][0-9]*$ && $TAIL =~ ^[0-9]+(\.[0-9]+)?$
   && $SECONDS_REC =~ ^[0-9]+(\.[0-9]+)?$ ]] || { usage >&2; exit 2; }
BUNDLE_NAME=$(basename "$BUNDLE")
[ -n "$PLUGIN" ] || PLUGIN=${BUNDLE_NAME%.vst3}

LUA_HOST=/usr/bin/ardour7-lua
SCANNER=/usr/lib/ardour7/ardour-vst3-scanner
for f in "$LUA_HOST" "$SCANNER"; do
  [ -x "$f" ] || { echo "SKIP: Ardour 7 is not installed (no $f); scripts/install-ardour.sh installs it"; exit 77; }
done

HERE=$(cd "$(dirname "$0")" && pwd)
EFFECT_FILES=()
IFS=, read -r -a effect_names <<<"$EFFECT"
for e in "${effect_names[@]}"; do
  if [ -f "$e" ]; then f=$(realpath "$e"); else f=$HERE/effects/$e.lua; fi
  [ -f "$f" ] || { echo "no effect '$e' (have: $(cd "$HERE/effects" && ls | sed 's/\.lua$//' | xargs))" >&2; exit 2; }
  EFFECT_FILES+=("$f")
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tonquill-soak.XXXXXX")
cleanup() {
  local pids
  pids=$(jobs -pr) && [ -z "$pids" ] || kill $pids 2>/dev/null || true
  if [ $KEEP -eq 1 ] || { [ $CORES -eq 1 ] && compgen -G "$WORK/run*/core*" >/dev/null; }; then
    echo "Work folder kept: $WORK"
  else
    rm -rf "$WORK"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The host must see only this private home: no user folders, caches or configuration.
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME VST3_PATH
mkdir -p "$WORK/scripts"
cp "$HERE"/soak-lib.lua "$HERE"/record.lua "$HERE"/tone.lua "$HERE"/create.lua "$HERE"/reopen.lua "$HERE"/inject.lua \
  "$HERE"/export.lua "$HERE"/export-effect.lua "$WORK/scripts/"
for k in "${!EFFECT_FILES[@]}"; do
  cp "${EFFECT_FILES[$k]}" "$WORK/scripts/effect$k.lua"
  EFFECT_FILES[$k]=$WORK/scripts/effect$k.lua
done

# A private home with the bundle in ~/.vst3, scanned. The host reads only the scanner's cache (keyed by
# the module's path) and ignores it unless it is newer, in whole seconds, than the module.
prepare_home() {
  local home=$1
  mkdir -p "$home/.vst3"
  cp -r "$BUNDLE" "$home/.vst3/"
  find "$home/.vst3" -exec touch -h -d '-10 seconds' {} +
  HOME=$home LD_LIBRARY_PATH=/usr/lib/ardour7 timeout "$TIME_LIMIT" \
    "$SCANNER" -f -q "$home/.vst3/$BUNDLE_NAME" >"$home/scan.log" 2>&1 \
    && grep -lqs "name=\"$PLUGIN\"" "$home"/.cache/ardour7/vst/*.v3i
}
if ! prepare_home "$WORK/home"; then
  echo "VST3 scan found no plug-in called '$PLUGIN':" >&2; cat "$WORK/home/scan.log" >&2; exit 1
fi

signame() { kill -l "$1" 2>/dev/null || echo "signal $1"; }

# One host process running $script in $rundir (home and session inside), logged in $rundir/$phase.log.
# Prints "STATUS SECONDS DETAIL" into $rundir/$phase.result.
host_process() {
  local rundir=$1 phase=$2 script=$3; shift 3
  local log=$rundir/$phase.log result=$rundir/$phase.result start end rc status detail
  start=$(date +%s.%N)
  set +e
  # The outer braces keep the shell's own "Aborted" notice out of the report.
  {
    (
      cd "$rundir"
      if [ $CORES -eq 1 ]; then ulimit -c unlimited; else ulimit -c 0; fi
      HOME=$rundir/home exec timeout -k 10 "$TIME_LIMIT" "$LUA_HOST" "$WORK/scripts/$script.lua" \
        "$WORK/scripts/soak-lib.lua" "$rundir/session" soak "$@"
    ) </dev/null >"$log" 2>&1
  } 2>/dev/null
  rc=$?
  set -e
  end=$(date +%s.%N)
  local step
  step=$(grep -o '^SOAK step .*' "$log" | tail -n 1 | cut -d' ' -f3)
  if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    status=TIMEOUT detail="after step ${step:-none}"
  elif [ $rc -gt 128 ]; then
    status=CRASH detail="$(signame $((rc - 128))) after step ${step:-none}"
  elif grep -q '^SOAK done' "$log" && [ $rc -eq 0 ]; then
    status=ok detail=$(grep -E -o '^SOAK (levels|export) .*' "$log" | cut -d' ' -f3- | paste -sd' ' || true)
  else
    status=FAIL detail="exit $rc: $(grep -o -m1 '^SOAK fail .*\|^Error: .*' "$log" | head -n 1)"
  fi
  printf '%s %s %s\n' "$status" "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')" "$detail" >"$result"
}

if [ "$MODE" = export ]; then PHASES=(create inject export); else PHASES=(create inject reopen reopen2); fi

# True when the phase of the run in $1 ended well.
went_well() { grep -q '^ok ' "$1/$2.result" 2>/dev/null; }

one_run() {
  local i=$1 rundir=$WORK/run$1 effect=""
  [ ${#EFFECT_FILES[@]} -eq 0 ] || effect=${EFFECT_FILES[$(((i - 1) % ${#EFFECT_FILES[@]}))]}
  mkdir -p "$rundir"
  if ! prepare_home "$rundir/home"; then
    echo "SCAN 0 $(tail -n 1 "$rundir/home/scan.log")" >"$rundir/${PHASES[0]}.result"
  elif [ "$MODE" = export ]; then
    host_process "$rundir" create export "$PLUGIN" "$SECONDS_REC"
    went_well "$rundir" create && host_process "$rundir" inject inject "$PLUGIN" "$effect"
    went_well "$rundir" inject && host_process "$rundir" export export-effect "$PLUGIN" "$SECONDS_REC" "$effect"
  elif [ -z "$effect" ]; then
    cp -a "$WORK/template/session" "$rundir/session"
    host_process "$rundir" create create "$PLUGIN" "$PARAM" "$VALUE"
    if [ $REOPEN -eq 1 ] && went_well "$rundir" create; then
      host_process "$rundir" reopen reopen "$PLUGIN" "$PARAM" "$VALUE"
    fi
  else
    cp -a "$WORK/template/session" "$rundir/session"
    host_process "$rundir" create create "$PLUGIN" "$PARAM" "$VALUE" "$TAIL"
    went_well "$rundir" create && host_process "$rundir" inject inject "$PLUGIN" "$effect"
    went_well "$rundir" inject && host_process "$rundir" reopen reopen "$PLUGIN" "$PARAM" "$VALUE" "$effect" "$TAIL" 1 0
    went_well "$rundir" reopen && host_process "$rundir" reopen2 reopen "$PLUGIN" "$PARAM" "$VALUE" "$effect" "$TAIL" 1 1
  fi
  local line="run $(printf '%3d' "$i")"
  [ -z "$effect" ] || line+=" ${effect_names[$(((i - 1) % ${#effect_names[@]}))]##*/}"
  for phase in "${PHASES[@]}"; do
    [ -f "$rundir/$phase.result" ] || continue
    read -r status secs detail <"$rundir/$phase.result"
    line+=$(printf '  %s %-7s %5ss %s' "$phase" "$status" "$secs" "$detail")
  done
  echo "$line" | tee "$rundir/line"
  for phase in "${PHASES[@]}"; do
    if [ -f "$rundir/$phase.result" ] && ! grep -q '^ok ' "$rundir/$phase.result"; then
      tail -n 15 "$rundir/$phase.log" | sed 's/^/    | /'
    fi
  done
  if [ $KEEP -eq 0 ]; then
    rm -rf "$rundir/home" "$rundir/session/interchange" "$rundir/session/export"
  fi
}

# The template session of the bounce path. Ardour 7.3 sometimes fails a recording: try a few times.
# Its test inputs record sines whose frequency changes from take to take, so a 440 Hz tone then
# replaces what was recorded: every run hears the same sound.
if [ "$MODE" = bounce ]; then
  made=0
  for attempt in 1 2 3; do
    rm -rf "$WORK/template"; mkdir -p "$WORK/template/home"
    host_process "$WORK/template" record record "$SECONDS_REC"
    if went_well "$WORK/template" record; then
      host_process "$WORK/template" tone tone "$WORK"/template/session/interchange/*/audiofiles/*.wav
      if went_well "$WORK/template" tone; then made=1; break; fi
    fi
  done
  if [ $made -eq 0 ]; then
    phase=record; went_well "$WORK/template" record && phase=tone
    echo "Cannot make the template session: $(cat "$WORK/template/$phase.result")" >&2
    tail -n 20 "$WORK/template/$phase.log" >&2; exit 1
  fi
fi

# The export path keeps clear of Ardour's AVX-512 routines (see the top): everything else Ardour would
# detect, as PBD::FPU's flags (flush to zero 0x1, denormals are zero 0x2, SSE 0x4, SSE2 0x8, AVX 0x10,
# FMA 0x40; AVX-512F is 0x80).
if [ "$MODE" = export ] && [ $AVX512 -eq 0 ] && [ -z "${ARDOUR_FPU_FLAGS:-}" ] \
   && grep -qw avx512f /proc/cpuinfo 2>/dev/null; then
  cpu=" $(grep -m1 '^flags' /proc/cpuinfo | cut -d: -f2) "
  fpu=0
  [[ $cpu == *" sse "* ]] && fpu=$((fpu | 0x5))
  [[ $cpu == *" sse2 "* ]] && fpu=$((fpu | 0xa))
  [[ $cpu == *" avx "* ]] && fpu=$((fpu | 0x10))
  [[ $cpu == *" fma "* ]] && fpu=$((fpu | 0x40))
  export ARDOUR_FPU_FLAGS=$fpu
fi

what=""
if [ "$MODE" = export ]; then
  what=", each exporting ${SECONDS_REC} s, then again with effect '$EFFECT'"
  [ -z "${ARDOUR_FPU_FLAGS:-}" ] || what+=" (ARDOUR_FPU_FLAGS=$ARDOUR_FPU_FLAGS)"
elif [ -n "$EFFECT" ]; then what=", playing effect '$EFFECT' after two reopens"; elif [ $REOPEN -eq 1 ]; then what=", each reopened"; fi
echo "Soak: $RUNS sessions of '$PLUGIN' ($BUNDLE)$what, $JOBS at once"
for ((i = 1; i <= RUNS; i++)); do
  while [ "$(jobs -pr | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
  one_run "$i" &
done
wait

summary() {
  local phase=$1 files
  files=$(compgen -G "$WORK/run*/$phase.result" | sort -V) || return 0
  # shellcheck disable=SC2086
  awk -v phase="$phase" '
    { n++; c[$1]++; t += $2; if ($2 > max) max = $2 }
    END {
      printf "%-7s %d runs: %d ok, %d crashed, %d timed out, %d failed, %d not scanned; %.1f s mean, %.1f s max\n",
        phase, n, c["ok"], c["CRASH"], c["TIMEOUT"], c["FAIL"], c["SCAN"], t / n, max
    }' $files
}
echo "Summary:"
for phase in "${PHASES[@]}"; do summary "$phase"; done
bad=$(cat "$WORK"/run*/*.result | grep -vc '^ok ' || true)
if [ "$bad" -gt 0 ]; then
  echo "Not clean: $bad failed process(es):"
  cat "$WORK"/run*/line | grep -E 'CRASH|TIMEOUT|FAIL|SCAN' | sort -V || true
  exit 1
fi
echo "Clean."
