#!/usr/bin/env bash
# Times a full-synchronisation job of dublora (bench/dublora-headless, -Fcsdhq)
# against `rsync -a --delete` and, for first copies, `cp -a`, on three trees:
#   small  50,000 files of 1-8 KiB in 2,000 folders of mixed depth
#   large  20 files of 50 MiB
#   flat   200,000 small files in one folder
# and three scenarios: a first copy into an empty destination, a rerun with nothing
# changed, and a rerun after 1% of the files changed.
#
#   bench/run_bench.sh
#
# Environment: BENCH_SCALE (default 1; 0.1 makes every tree a tenth as big; the
# large tree keeps 50 MiB files and at least one of them), BENCH_RUNS (timed runs
# per tool and scenario, default 3; the median is shown), BENCH_DIR (where the
# trees go, default $TMPDIR or /tmp; they are removed at the end), BENCH_TREES (which
# trees, default "small large flat").
#
# Caches are warm: the machine is shared, so the page cache is not dropped. Each
# tool runs once untimed before its timed runs, and `sync` runs before every timed
# run, so that no run pays for the write-back of the one before it.
# A missed target does not fail the script; a wrong mirror or a failing tool does.
set -euo pipefail
export LC_ALL=C

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$ROOT/build
SCALE=${BENCH_SCALE:-1}
RUNS=${BENCH_RUNS:-3}
read -r -a TREES <<<"${BENCH_TREES:-small large flat}"

say() { printf '%s\n' "$*" >&2; }

# --- tools and build ------------------------------------------------------------
# shellcheck source=/dev/null
source "$ROOT/scripts/setup.sh"
dublora_ensure_packages
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja >&2
fi
cmake --build "$BUILD" --target dublora-headless >&2
HEADLESS=$BUILD/bench/dublora-headless
TREE_TOOL=(python3 "$ROOT/bench/bench_trees.py")

base=${BENCH_DIR:-${TMPDIR:-/tmp}}
mkdir -p "$base"
WORK=$(mktemp -d "$base/dublora-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

say "dublora benchmark: scale $SCALE, $RUNS timed runs per tool, trees under $WORK"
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

# The command of one tool, in CMD.
command_of() {
  local tool=$1 src=$2 dst=$3
  case $tool in
    ours) CMD=("$HEADLESS" "$src" "$dst" -Fcsdhq) ;;
    rsync) CMD=(rsync -a --delete "$src/" "$dst/") ;;
    cp) CMD=(cp -a "$src" "$dst") ;;
  esac
}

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
      timed "${CMD[@]}"
      local note=""
      [ "$tool" = ours ] && note=$(tail -n1 "$WORK/last.err")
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
      if ((i == RUNS)) && [ "$tool" = ours ]; then check_mirror "$src" "$dst" "$tree, $scenario, dublora"; fi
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
# Peak memory of a job that lists nothing: what every run pays before its first entry.
mkdir -p "$WORK/empty"
timed "$HEADLESS" "$WORK/empty" "$WORK/empty.out" -Fcsdhq
BASE_KIB=$T_KIB
rm -rf "$WORK/empty" "$WORK/empty.out"

LABEL[small]="small (1-8 KiB files, 2,000 folders)"
LABEL[large]="large (50 MiB files)"
LABEL[flat]="flat (one folder of small files)"
for tree in "${TREES[@]}"; do
  say "[$tree] making the tree"
  "${TREE_TOOL[@]}" make "$tree" "$WORK/$tree" "$SCALE"
  ENTRIES[$tree]=$(($(find "$WORK/$tree" | wc -l) - 1))
  say "[$tree] $(du -sh "$WORK/$tree" | cut -f1), ${ENTRIES[$tree]} entries"
  run_scenario "$tree" first ours rsync cp
  rm -rf "$WORK/$tree.cp"
  run_scenario "$tree" noop ours rsync
  run_scenario "$tree" change ours rsync
  rm -rf "${WORK:?}/$tree" "$WORK/$tree.files" "$WORK/$tree.ours" "$WORK/$tree.rsync"
done

# --- the table ------------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b < 0.005) print "n/a"; else printf "%.2f", a / b }'; }
# "met", "missed" or "n/a" for: ratio <= limit.
verdict() { awk -v r="$1" -v l="$2" 'BEGIN { if (r == "n/a") print "n/a"; else if (r + 0 <= l + 0) print "target met"; else print "target missed" }'; }

declare -A SCENARIO_NAME=([first]="first copy" [noop]="nothing changed" [change]="1% changed")
declare -A TOOL_NAME=([ours]="dublora" [rsync]="rsync -a --delete" [cp]="cp -a")

printf '\nDublora benchmark — scale %s, median of %s runs, warm page cache\n' "$SCALE" "$RUNS"
printf 'dublora peak memory with an empty tree: %.1f MiB (included in the figures below)\n\n' \
  "$(awk -v k="$BASE_KIB" 'BEGIN { print k / 1024 }')"
row() { printf '%-38s %-16s %-18s %9s %9s %-36s %8s %11s\n' "$@"; }
row tree scenario tool "median s" "peak MiB" "dublora vs other (target)" "B/entry" "B/entry-net"
for key in "${ROWS[@]}"; do
  IFS=/ read -r tree scenario tool <<<"$key"
  med=${MED[$key]}
  mib=$(awk -v k="${PEAK[$key]}" 'BEGIN { printf "%.1f", k / 1024 }')
  cmp="" per="" net=""
  if [ "$tool" = ours ]; then
    per=$(awk -v k="${PEAK[$key]}" -v n="${ENTRIES[$tree]}" 'BEGIN { printf "%.0f", k * 1024 / n }')
    net=$(awk -v k="${PEAK[$key]}" -v b="$BASE_KIB" -v n="${ENTRIES[$tree]}" 'BEGIN { printf "%.0f", (k - b) * 1024 / n }')
  else
    r=$(ratio "${MED[$tree/$scenario/ours]}" "$med")
    case $scenario/$tool/$tree in
      noop/rsync/* | change/rsync/*) cmp="${r}x (<= 1.00x): $(verdict "$r" 1.0)" ;;
      first/cp/large)
        tp=$(awk -v r="$r" 'BEGIN { if (r == "n/a" || r == 0) print "n/a"; else printf "%.2f", 1 / r }')
        cmp="${tp}x thru (>= 0.90x): $(verdict "$r" "$(awk 'BEGIN { print 1 / 0.9 }')")"
        ;;
      first/cp/*) cmp="${r}x (<= 1.20x): $(verdict "$r" 1.2)" ;;
      *) cmp="${r}x" ;;
    esac
  fi
  note=${NOTE[$key]:-}
  row "${LABEL[$tree]}" "${SCENARIO_NAME[$scenario]}" "${TOOL_NAME[$tool]}${note:+ [$note]}" \
    "$med" "$mib" "$cmp" "$per" "$net"
done
printf '\nEntries listed:'
for tree in "${TREES[@]}"; do printf ' %s %s' "$tree" "${ENTRIES[$tree]}"; done
printf '. Ratios are dublora time / other time;\n'
printf 'for large files the throughput ratio is the inverse. B/entry-net leaves out the empty-tree memory.\n'

if ((FAILURES)); then
  say "run_bench.sh: $FAILURES failure(s) above: a tool failed or a mirror was wrong"
  exit 1
fi
