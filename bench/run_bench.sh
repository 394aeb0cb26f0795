#!/usr/bin/env bash
# Times the program users run, `build/dist/dublora SYNC -s<src> -d<dst> -Fcsdhq`, against
# `rsync -a --delete` and, for first copies, `cp -a`, on four trees:
#   startup  one file (what is left is the cost of starting and ending)
#   small    50,000 files of 1-8 KiB in 2,000 folders of mixed depth
#   large    20 files of 50 MiB
#   flat     200,000 small files in one folder
# and three scenarios: a first copy into an empty destination, a rerun with nothing
# changed, and a rerun after 1% of the files changed (the startup tree has the first two).
#
#   bench/run_bench.sh
#
# dublora runs twice per scenario: with no display (DISPLAY, WAYLAND_DISPLAY and
# QT_QPA_PLATFORM unset, as under cron), and with a display from one Xvfb server
# started for the whole script. With a display the program shows its windows and
# waits one second at the end of a command-line run on purpose, so a person can see
# the final state; that figure is shown raw and less that second. The side tool
# bench/dublora-headless (the engine's sync pass with no toolkit at all) is timed
# too, as an extra row.
#
# A dublora job ends with its destination flushed to disk, so the peers are timed
# the same way, `rsync -a --delete src/ dst/` and `cp -a src dst` each followed by
# `sync -f dst` in one `sh -c` command; the plain peer times are shown as rows of
# their own. The targets compare against the flushed peers.
#
# Environment: BENCH_SCALE (default 1; 0.1 makes every tree a tenth as big; the
# large tree keeps 50 MiB files and at least one of them; the startup tree is
# always one file), BENCH_RUNS (timed runs per tool and scenario, default 3; the
# median is shown), BENCH_DIR (where the trees go, default $TMPDIR or /tmp; they are
# removed at the end), BENCH_TREES (which trees, default "startup small large flat"),
# BENCH_NO_DISPLAY=1 (leave out the runs with a display; they are left out anyway
# when Xvfb is not installed).
#
# Caches are warm: the machine is shared, so the page cache is not dropped. Each
# tool runs once untimed before its timed runs, and `sync` runs before every timed
# run, so that no run pays for the write-back of the one before it.
# A missed target does not fail the script; a wrong mirror, a failing tool or an
# Xvfb that does not come up does.
set -euo pipefail
export LC_ALL=C

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$ROOT/build
SCALE=${BENCH_SCALE:-1}
RUNS=${BENCH_RUNS:-3}
read -r -a TREES <<<"${BENCH_TREES:-startup small large flat}"

say() { printf '%s\n' "$*" >&2; }

# --- tools and build ------------------------------------------------------------
# shellcheck source=/dev/null
source "$ROOT/scripts/setup.sh"
dublora_ensure_packages
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja >&2
fi
cmake --build "$BUILD" --target dublora dublora-headless >&2
HEADLESS=$BUILD/bench/dublora-headless
TREE_TOOL=(python3 "$ROOT/bench/bench_trees.py")

base=${BENCH_DIR:-${TMPDIR:-/tmp}}
mkdir -p "$base"
WORK=$(mktemp -d "$base/dublora-bench.XXXXXX")
# The programs run from a copy of the portable install, so their log (written as in
# real use, one line per action) goes there and never fills the build folder.
cp -a "$BUILD/dist" "$WORK/install"
rm -f "$WORK/install/dublora.log"
DUBLORA=$WORK/install/dublora
XVFB_PID=""
cleanup() {
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# --- the display ----------------------------------------------------------------
# One Xvfb for the whole script, on the first display number nobody holds. Sets
# DISPLAY_NUM. A server that exits at once lost a race for its number, and the
# next number is tried; one that runs but does not answer within ten seconds is
# a failure.
display_answers() {
  if command -v xdpyinfo >/dev/null; then
    xdpyinfo -display ":$1" >/dev/null 2>&1
  else
    [ -S "/tmp/.X11-unix/X$1" ]
  fi
}
start_display() {
  local n tries attempts=0
  for ((n = 90; n < 190 && attempts < 10; n++)); do
    if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then continue; fi
    attempts=$((attempts + 1))
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for ((tries = 0; tries < 100; tries++)); do
      if display_answers "$n"; then
        DISPLAY_NUM=$n
        return 0
      fi
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$XVFB_PID" 2>/dev/null; then
      say "Xvfb :$n runs but does not accept connections:"
      sed 's/^/    /' "$WORK/xvfb.log" | tail -n5 >&2
      return 1
    fi
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  done
  say "Xvfb did not start on any free display number:"
  sed 's/^/    /' "$WORK/xvfb.log" 2>/dev/null | tail -n5 >&2
  return 1
}

DISPLAY_NUM=""
if [ "${BENCH_NO_DISPLAY:-0}" = 1 ]; then
  say "BENCH_NO_DISPLAY=1: dublora runs with no display only"
elif ! command -v Xvfb >/dev/null; then
  say "Xvfb is not installed: dublora runs with no display only"
elif ! start_display; then
  say "run_bench.sh: no display to time with; BENCH_NO_DISPLAY=1 leaves those runs out"
  exit 1
fi

# What build/dist holds when the timing starts: a build finishing during the run
# would leave figures of two different programs side by side.
dist_identity() { find "$BUILD/dist" -maxdepth 1 -type f -perm -u+x -exec sha256sum {} + | sort; }
DIST_AT_START=$(dist_identity)

say "dublora benchmark: scale $SCALE, $RUNS timed runs per tool, trees under $WORK"
say "display: $([ -n "$DISPLAY_NUM" ] && echo "Xvfb :$DISPLAY_NUM (1280x1024x24)" || echo none)"
say "$(rsync --version | head -n1); $(cp --version | head -n1)"

# --- measuring ------------------------------------------------------------------
# Wall time comes from bash's microsecond clock around the command; GNU time gives
# the peak resident set (%M, KiB). Sets T_SEC, T_KIB, T_RC; the command's standard
# error is left in $WORK/last.err.
timed() {
  local t0 t1 rc=0
  t0=$EPOCHREALTIME
  /usr/bin/time -f '%e %M' -o "$WORK/time.out" "$@" >/dev/null 2>"$WORK/last.err" || rc=$?
  t1=$EPOCHREALTIME
  T_SEC=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
  T_KIB=$(tail -n1 "$WORK/time.out" | awk '{ print $2 + 0 }')
  T_RC=$rc
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The tools: dublora with no display, with the Xvfb display, the side tool, and the
# peers with and without the flush. The command of one tool goes into CMD.
command_of() {
  local tool=$1 src=$2 dst=$3
  # shellcheck disable=SC2016 # the peers' paths are the arguments of sh -c
  case $tool in
    ours) CMD=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$DUBLORA" SYNC "-s$src" "-d$dst" -Fcsdhq) ;;
    ours_x) CMD=(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "DISPLAY=:$DISPLAY_NUM" "$DUBLORA" SYNC "-s$src" "-d$dst" -Fcsdhq) ;;
    side) CMD=("$HEADLESS" "$src" "$dst" -Fcsdhq) ;;
    rsync_sync) CMD=(sh -c 'rsync -a --delete "$1/" "$2/" && sync -f "$2"' sh "$src" "$dst") ;;
    rsync) CMD=(rsync -a --delete "$src/" "$dst/") ;;
    cp_sync) CMD=(sh -c 'cp -a "$1" "$2" && sync -f "$2"' sh "$src" "$dst") ;;
    cp) CMD=(cp -a "$src" "$dst") ;;
  esac
}
is_dublora() { case $1 in ours | ours_x | side) return 0 ;; *) return 1 ;; esac; }

DUBLORA_TOOLS=(ours)
[ -n "$DISPLAY_NUM" ] && DUBLORA_TOOLS+=(ours_x)
DUBLORA_TOOLS+=(side)

ROUND=0
CHANGED=0
# Brings the destination and the source into the scenario's starting state.
prepare() {
  local scenario=$1 src=$2 dst=$3
  case $scenario in
    first) rm -rf "$dst" ;;
    noop) ;;
    change)
      ROUND=$((ROUND + 1))
      CHANGED=$("${TREE_TOOL[@]}" change "$src" "$ROUND")
      ;;
  esac
}

FAILURES=0
# Content, then names, permissions and file times (folder times are not kept by
# dublora, so they are left out of the comparison).
check_mirror() {
  local src=$1 dst=$2 what=$3 out
  out=$(diff -rq --no-dereference "$src" "$dst" 2>&1 | head -n5 || true)
  [ -z "$out" ] && out=$(rsync -ani --delete --omit-dir-times "$src/" "$dst/" 2>&1 | head -n5 || true)
  if [ -n "$out" ]; then
    say "  MIRROR CHECK FAILED ($what):"
    say "$out"
    FAILURES=$((FAILURES + 1))
  else
    say "  mirror check ($what): identical"
  fi
}

declare -A MED PEAK ENTRIES LABEL NOTE
ROWS=()

# Runs every tool of a scenario on one tree: one untimed run each, then RUNS timed
# rounds with the tools taking turns, so a change in the machine's load hits all.
run_scenario() {
  local tree=$1 scenario=$2; shift 2
  local tools=("$@") src=$WORK/$tree tool i key
  declare -A secs peak
  for tool in "${tools[@]}"; do secs[$tool]=""; peak[$tool]=0; done
  for ((i = 0; i <= RUNS; i++)); do
    for tool in "${tools[@]}"; do
      local dst=$WORK/$tree.$tool
      prepare "$scenario" "$src" "$dst"
      command_of "$tool" "$src" "$dst"
      sync
      rm -f "$WORK/install/dublora.log"
      timed "${CMD[@]}"
      local note=""
      [ "$tool" = side ] && note=$(tail -n1 "$WORK/last.err")
      [ "$scenario" = change ] && note="$CHANGED changed${note:+; $note}"
      say "  [$tree/$scenario] $tool $([ "$i" -eq 0 ] && echo "warm-up" || echo "run $i/$RUNS"): ${T_SEC}s ${T_KIB}KiB${note:+  ($note)}"
      if [ "$T_RC" -ne 0 ]; then
        say "  $tool ended with exit code $T_RC:"
        sed 's/^/    /' "$WORK/last.err" | tail -n5 >&2
        FAILURES=$((FAILURES + 1))
        NOTE[$tree/$scenario/$tool]="exit $T_RC"
      fi
      if ((i > 0)); then
        secs[$tool]+=" $T_SEC"
        if ((T_KIB > peak[$tool])); then peak[$tool]=$T_KIB; fi
      fi
      # Checked before the next tool's turn changes the source again.
      if ((i == RUNS)) && is_dublora "$tool"; then check_mirror "$src" "$dst" "$tree, $scenario, $tool"; fi
    done
  done
  for tool in "${tools[@]}"; do
    key=$tree/$scenario/$tool
    # shellcheck disable=SC2086
    MED[$key]=$(median ${secs[$tool]})
    PEAK[$key]=${peak[$tool]}
    ROWS+=("$key")
  done
}

# --- the runs -------------------------------------------------------------------
# Peak memory of a job that lists nothing, run by the real program with no display:
# what every run pays before its first entry.
mkdir -p "$WORK/empty"
command_of ours "$WORK/empty" "$WORK/empty.out"
timed "${CMD[@]}"
if [ "$T_RC" -ne 0 ]; then
  say "dublora on an empty tree ended with exit code $T_RC:"
  sed 's/^/    /' "$WORK/last.err" | tail -n5 >&2
  FAILURES=$((FAILURES + 1))
fi
BASE_KIB=$T_KIB
# The same with the windows: what they cost before the first entry.
BASE_X_KIB=0
if [ -n "$DISPLAY_NUM" ]; then
  command_of ours_x "$WORK/empty" "$WORK/empty.out"
  timed "${CMD[@]}"
  BASE_X_KIB=$T_KIB
fi
rm -rf "$WORK/empty" "$WORK/empty.out"

LABEL[startup]="one file"
LABEL[small]="50,000 files of 1-8 KiB in 2,000 folders"
LABEL[large]="20 files of 50 MiB"
LABEL[flat]="200,000 small files in one folder"
for tree in "${TREES[@]}"; do
  say "[$tree] making the tree"
  "${TREE_TOOL[@]}" make "$tree" "$WORK/$tree" "$SCALE"
  ENTRIES[$tree]=$(($(find "$WORK/$tree" | wc -l) - 1))
  say "[$tree] $(du -sh "$WORK/$tree" | cut -f1), ${ENTRIES[$tree]} entries"
  if [ "$tree" = startup ]; then
    run_scenario "$tree" first "${DUBLORA_TOOLS[@]}" rsync_sync rsync
    run_scenario "$tree" noop "${DUBLORA_TOOLS[@]}" rsync_sync rsync
  else
    run_scenario "$tree" first "${DUBLORA_TOOLS[@]}" rsync_sync rsync cp_sync cp
    rm -rf "$WORK/$tree.cp_sync" "$WORK/$tree.cp"
    run_scenario "$tree" noop "${DUBLORA_TOOLS[@]}" rsync_sync rsync
    run_scenario "$tree" change "${DUBLORA_TOOLS[@]}" rsync_sync rsync
  fi
  rm -rf "${WORK:?}/$tree" "$WORK/$tree".*
done

# --- the table ------------------------------------------------------------------
WAIT_SEC=1.0 # the with-display run's deliberate pause at the end
MEM_MIN_ENTRIES=1000 # below this, bytes per entry are mostly noise and not judged
calc() { awk "BEGIN { $1 }"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b < 0.005) print "n/a"; else printf "%.2f", a / b }'; }

declare -A SCENARIO_NAME=([first]="first copy" [noop]="nothing changed" [change]="1% changed")
declare -A TOOL_NAME=(
  [ours]="dublora SYNC, no display" [ours_x]="dublora SYNC, Xvfb display" [side]="side tool dublora-headless"
  [rsync_sync]="rsync -a --delete + sync -f" [rsync]="rsync -a --delete"
  [cp_sync]="cp -a + sync -f" [cp]="cp -a")

REBUILT=""
[ "$(dist_identity)" = "$DIST_AT_START" ] || REBUILT=1
printf '\nDublora benchmark - scale %s, timed runs per tool: %s (median shown), warm page cache\n' "$SCALE" "$RUNS"
printf 'display: %s\n' "$([ -n "$DISPLAY_NUM" ] && echo "Xvfb :$DISPLAY_NUM, 1280x1024x24" || echo "none (no display rows)")"
[ -n "$REBUILT" ] && printf 'WARNING: the programs in build/dist changed during the run; the figures mix two builds\n'
printf 'dublora peak memory with an empty tree (no display): %.1f MiB\n' "$(calc "print $BASE_KIB / 1024")"
[ "$BASE_X_KIB" -gt 0 ] && printf 'dublora peak memory with an empty tree (with its windows): %.1f MiB\n' "$(calc "print $BASE_X_KIB / 1024")"
for tree in "${TREES[@]}"; do printf '  %-8s %s: %s entries listed\n' "$tree" "${LABEL[$tree]}" "${ENTRIES[$tree]}"; done
echo

row() { printf '%-8s %-16s %-30s %9s %9s %9s %12s %12s\n' "$@"; }
row tree scenario tool "median s" "less 1 s" "peak MiB" "B/entry-net" "nodisp/this"
last=""
for key in "${ROWS[@]}"; do
  IFS=/ read -r tree scenario tool <<<"$key"
  [ -n "$last" ] && [ "$last" != "$tree/$scenario" ] && echo
  last=$tree/$scenario
  med=${MED[$key]}
  mib=$(calc "printf \"%.1f\", ${PEAK[$key]} / 1024")
  less="" net="" cmp=""
  [ "$tool" = ours_x ] && less=$(calc "printf \"%.3f\", $med - $WAIT_SEC")
  if [ "$tool" = ours ] && (("${ENTRIES[$tree]}" >= MEM_MIN_ENTRIES)); then
    net=$(calc "printf \"%.0f\", (${PEAK[$key]} - $BASE_KIB) * 1024 / ${ENTRIES[$tree]}")
  fi
  [ "$tool" != ours ] && cmp="$(ratio "${MED[$tree/$scenario/ours]}" "$med")x"
  note=${NOTE[$key]:-}
  row "$tree" "${SCENARIO_NAME[$scenario]}" "${TOOL_NAME[$tool]}${note:+ [$note]}" "$med" "$less" "$mib" "$net" "$cmp"
done
printf '\nnodisp/this: the no-display dublora median divided by this row'"'"'s median.\n'
printf 'less 1 s: the with-display median less the deliberate %s s pause at its end.\n' "$WAIT_SEC"
printf 'B/entry-net: (peak - empty-tree peak) / entries listed, for dublora with no display on trees of at least %s entries.\n' "$MEM_MIN_ENTRIES"

# --- the targets ----------------------------------------------------------------
MET=0
MISSED=0
# target TREE SCENARIO WHAT VALUE LIMIT MODE(le|ge) UNIT
target() {
  local tree=$1 scenario=$2 what=$3 value=$4 limit=$5 mode=$6 unit=$7 v
  if [ "$value" = n/a ]; then
    v="n/a"
  elif calc "exit !($value $([ "$mode" = le ] && echo "<=" || echo ">=") $limit)"; then
    v="met"
    MET=$((MET + 1))
  else
    v="MISSED"
    MISSED=$((MISSED + 1))
  fi
  printf '  %-7s %-8s %-16s %-46s %9s%s  (%s %s%s)\n' "$v" "$tree" "${SCENARIO_NAME[$scenario]}" "$what" \
    "$value" "$unit" "$([ "$mode" = le ] && echo "<=" || echo ">=")" "$limit" "$unit"
}

printf '\nTargets (dublora SYNC against the peers with their flush):\n'
for tree in "${TREES[@]}"; do
  for scenario in first noop change; do
    [ -n "${MED[$tree/$scenario/ours]:-}" ] || continue
    ours=${MED[$tree/$scenario/ours]}
    limit=""
    case $tree/$scenario in
      startup/noop) limit=0.50 ;;
      small/first) limit=0.80 ;;
      flat/first) limit=0.75 ;;
      */noop | */change) limit=0.65 ;;
    esac
    if [ -n "$limit" ]; then
      target "$tree" "$scenario" "no display / rsync+sync time" "$(ratio "$ours" "${MED[$tree/$scenario/rsync_sync]}")" "$limit" le x
    fi
    if [ "$tree/$scenario" = large/first ]; then
      target "$tree" "$scenario" "throughput, no display / cp -a+sync" "$(ratio "${MED[$tree/$scenario/cp_sync]}" "$ours")" 0.90 ge x
    fi
    if [ -n "${MED[$tree/$scenario/ours_x]:-}" ] && [ "$tree/$scenario" = small/first ]; then
      target "$tree" "$scenario" "display (less 1 s) / no display time" \
        "$(ratio "$(calc "print ${MED[$tree/$scenario/ours_x]} - $WAIT_SEC")" "$ours")" 1.15 le x
    fi
    if [ -n "${MED[$tree/$scenario/ours_x]:-}" ] && (("${ENTRIES[$tree]}" >= MEM_MIN_ENTRIES)); then
      target "$tree" "$scenario" "display peak over the windows' empty-tree peak" \
        "$(calc "printf \"%.1f\", (${PEAK[$tree/$scenario/ours_x]} - $BASE_X_KIB) * 1024 / 1e6")" 10 le " MB"
    fi
    if (("${ENTRIES[$tree]}" >= MEM_MIN_ENTRIES)); then
      target "$tree" "$scenario" "memory over empty-tree peak, no display" \
        "$(calc "printf \"%.0f\", (${PEAK[$tree/$scenario/ours]} - $BASE_KIB) * 1024 / ${ENTRIES[$tree]}")" 200 le " B/entry"
    fi
  done
done
printf '%s met, %s missed. Memory per entry is judged on trees of at least %s entries.\n' "$MET" "$MISSED" "$MEM_MIN_ENTRIES"
[ -z "$DISPLAY_NUM" ] && printf 'The targets with a display were not judged: no display this run.\n'

[ -n "$REBUILT" ] && say "run_bench.sh: build/dist changed during the run; run it again once the build is quiet"
if ((FAILURES)); then
  say "run_bench.sh: $FAILURES failure(s) above: a tool failed or a mirror was wrong"
  exit 1
fi
