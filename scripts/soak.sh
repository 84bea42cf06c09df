#!/usr/bin/env bash
# Fault soak of the imports: many imports against pelmar-sim with seeded faults on the line
# (loopback TCP and pseudo-terminals only), each archive compared byte for byte afterwards.
#
#   bash scripts/soak.sh [BUILD_DIR]        (make soak)
#
# Bounds (environment): SOAK_RUNS runs per kind (40), SOAK_SECONDS for everything (900; no run
# starts after that), SOAK_RUN_SECONDS per run (60; a run still going then is a hang), SOAK_KINDS
# (printer-ecopy printer-fm cash-ecopy cash-fm, taxi-fm when its simulator is there),
# SOAK_FIRST_SEED (1). Faults per run come from the run's seed, so any run is repeated by its
# seed alone.
#
# Truth: a fault-free import of the same simulated device (same seed) into a copy of the archive
# as it was before the run. After a run that reported success
# the archive must equal it; after a run that reported failure the archive must be what it was
# before the run plus only files equal to their namesakes in the truth. Runs of one kind go on
# in the same archive in chains of five, so later runs start from what failed runs left.
# Outcomes: identical, failed-cleanly, bad (anything else: a wrong, partial or lost file, a
# leftover, a hang, a success that is not one). Exit status 1 when any run was bad.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
sim=$build/sim/pelmar-sim
cli=$build/app/pelmar-cli
runs=${SOAK_RUNS:-40}
budget=${SOAK_SECONDS:-900}
per_run=${SOAK_RUN_SECONDS:-60}
first_seed=${SOAK_FIRST_SEED:-1}
for p in "$sim" "$cli"; do
  [ -x "$p" ] || { echo "missing $p (build it first)" >&2; exit 2; }
done
if [ -n "${SOAK_KINDS:-}" ]; then
  read -r -a kinds <<<"$SOAK_KINDS"
else
  kinds=(printer-ecopy printer-fm cash-ecopy cash-fm)
  "$sim" taxi --help >/dev/null 2>&1 && kinds+=(taxi-fm)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/pelmar-soak.XXXXXX")
trap 'stop_sim; rm -rf "$work"' EXIT
start=$SECONDS
simpid=
device=$work/device
"$sim" archive "$device" --seed 5 --reports 4 --receipts-per-day 6 --unique-no ABC12345678 >/dev/null ||
  { echo "pelmar-sim archive failed" >&2; exit 2; }

# --- the simulator: started with its standard input held open on a fifo, stopped by closing it
stop_sim() {
  if [ -n "$simpid" ]; then
    kill "$simpid" 2>/dev/null
    wait "$simpid" 2>/dev/null
    exec 9>&-
    simpid=
  fi
}
# start_sim DEVICEKIND LINE ARGS...  -> sets $line_args for the command line
start_sim() {
  local kind=$1 line=$2
  shift 2
  rm -f "$work/sim.in" "$work/sim.out"
  mkfifo "$work/sim.in"
  local data=(--reports 4)
  [ "$kind" = taxi ] || data+=(--device "$device")
  TMPDIR="$work" "$sim" "$kind" "--$line" $([ "$line" = tcp ] && echo 0) "${data[@]}" "$@" \
    <"$work/sim.in" >"$work/sim.out" 2>"$work/sim.err" &
  simpid=$!
  exec 9>"$work/sim.in"
  local first=
  for _ in $(seq 100); do
    first=$(head -n1 "$work/sim.out" 2>/dev/null)
    [ -n "$first" ] && break
    sleep 0.05
  done
  [ -n "$first" ] || { echo "pelmar-sim $kind did not start: $(cat "$work/sim.err")" >&2; return 1; }
  if [ "$line" = tcp ]; then line_args=(--tcp "127.0.0.1:$first"); else line_args=(--port "$first"); fi
}

device_of() { case $1 in printer-*) echo printer ;; cash-*) echo cash ;; taxi-*) echo taxi ;; esac; }
import_args() {
  case $1 in
  printer-ecopy) echo "import printer --all" ;;
  printer-fm) echo "import printer --fm" ;;
  cash-ecopy) echo "import cash --all" ;;
  cash-fm) echo "import cash --fm" ;;
  taxi-fm) echo "import taxi" ;;
  esac
}
# One import; its exit status (124: killed by the per-run bound).
run_import() { # kind root line fault-args...
  local kind=$1 root=$2 line=$3
  shift 3
  start_sim "$(device_of "$kind")" "$line" "$@" || return 125
  # shellcheck disable=SC2046
  timeout -s KILL "$per_run" "$cli" $(import_args "$kind") "${line_args[@]}" --timeout 300 \
    --config "$work/none.xml" --data-root "$root" >"$work/cli.out" 2>"$work/cli.err"
  local rc=$?
  [ $rc -eq 137 ] && rc=124
  stop_sim
  return $rc
}
# Every file below a root with its checksum, sorted ("hash  path").
tree() { (cd "$1" 2>/dev/null && find . -type f -print0 | sort -z | xargs -0 -r sha256sum) | sort; }

# Faults of one run from its seed: one to three kinds, shares up to 30 %. The taxi meter's
# simulator has faults of its own (no shares): one or two of them, placed by the seed.
faults_for() {
  RANDOM=$1
  if [ "$2" = taxi ]; then
    local t=() n=$((1 + RANDOM % 2))
    for _ in $(seq "$n"); do
      case $((RANDOM % 6)) in
      0) t+=(--nak) ;;
      1) t+=(--bad-xor $((1 + RANDOM % 4))) ;;
      2) t+=(--no-etx $((1 + RANDOM % 4))) ;;
      3) t+=(--silent-after $((1 + RANDOM % 4))) ;;
      4) t+=(--repeat-report $((1 + RANDOM % 4))) ;;
      5) t+=(--eot-at-once) ;;
      esac
    done
    echo "${t[@]}"
    return
  fi
  local f=() n=$((1 + RANDOM % 3))
  for _ in $(seq "$n"); do
    local share="0.$((5 + RANDOM % 25))"
    share=${share/0.5/0.05}
    case $((RANDOM % 7)) in
    0) f+=(--drop "$share") ;;
    1) f+=(--corrupt "$share") ;;
    2) f+=(--late "$share" --late-ms 450) ;;
    3) f+=(--garbage "$share") ;;
    4) f+=(--duplicate "$share") ;;
    5) f+=(--cut-after $((200 + RANDOM % 20000))) ;;
    6) f+=(--corrupt "$share" --drop "$share") ;;
    esac
  done
  echo "${f[@]}"
}

declare -A identical failed bad kindcount
# The same outcomes per fault kind (a run with two kinds of fault counts in both rows).
declare -A fk_runs fk_identical fk_failed fk_bad
total=0
printf '%-14s %6s %10s %14s %5s\n' kind runs identical failed-cleanly bad
for kind in "${kinds[@]}"; do
  identical[$kind]=0 failed[$kind]=0 bad[$kind]=0 kindcount[$kind]=0
  root=
  for ((i = 0; i < runs; i++)); do
    ((SECONDS - start < budget)) || break
    seed=$((first_seed + i))
    if ((i % 5 == 0)); then
      root=$work/run-$kind-$seed
      rm -rf "$work"/run-"$kind"-*
    fi
    line=tcp
    ((seed % 3 == 0)) && line=pty
    tree "$root" >"$work/before.sum"
    # The truth: the same device (the seed also shapes some of its data) imported without faults
    # into a copy of the archive as it is now.
    rm -rf "$work/truth" && mkdir -p "$root" && cp -a "$root" "$work/truth"
    seedarg=(--seed "$seed")
    [ "$(device_of "$kind")" = taxi ] && seedarg=()
    if ! run_import "$kind" "$work/truth" tcp "${seedarg[@]}"; then
      echo "$kind seed $seed: the fault-free import failed: $(tail -n 3 "$work/cli.err")" >&2
      bad[$kind]=$((bad[$kind] + 1))
      continue
    fi
    tree "$work/truth" >"$work/ref.sum"
    read -r -a fault <<<"$(faults_for "$seed" "$(device_of "$kind")")"
    run_import "$kind" "$root" "$line" "${seedarg[@]}" "${fault[@]}"
    rc=$?
    tree "$root" >"$work/after.sum"
    outcome=bad
    why=
    if [ $rc -eq 0 ]; then
      if cmp -s "$work/after.sum" "$work/ref.sum"; then
        outcome=identical
      else
        why="success with an archive unlike the truth: missing or wrong [$(comm -23 "$work/ref.sum" "$work/after.sum")] not in the truth [$(comm -13 "$work/ref.sum" "$work/after.sum")]"
      fi
    elif [ $rc -eq 124 ]; then
      why="still running after ${per_run} s"
    elif [ $rc -eq 125 ]; then
      why="simulator did not start"
    else
      sort -u "$work/before.sum" "$work/ref.sum" >"$work/allowed.sum"
      lost=$(comm -23 "$work/before.sum" "$work/after.sum")
      extra=$(comm -23 "$work/after.sum" "$work/allowed.sum")
      if [ -z "$lost" ] && [ -z "$extra" ]; then
        outcome=failed
      else
        why="failure left lost: [${lost}] unexpected: [${extra}]"
      fi
    fi
    case $outcome in
    identical) identical[$kind]=$((identical[$kind] + 1)) ;;
    failed) failed[$kind]=$((failed[$kind] + 1)) ;;
    bad)
      bad[$kind]=$((bad[$kind] + 1))
      echo "BAD $kind seed $seed line $line faults: ${fault[*]} rc $rc: $why" >&2
      sed 's/^/    /' "$work/cli.err" | tail -n 5 >&2
      ;;
    esac
    [ "$outcome" = bad ] && [ -n "${SOAK_KEEP:-}" ] && cp -a "$root" "$SOAK_KEEP/$kind-$seed" && cp -a "$work/truth" "$SOAK_KEEP/$kind-$seed-truth"
    declare -A seen=()
    for f in "${fault[@]}"; do
      [[ $f == --* && $f != --late-ms ]] || continue
      f=${f#--}
      [ -n "${seen[$f]:-}" ] && continue
      seen[$f]=1
      fk_runs[$f]=$((${fk_runs[$f]:-0} + 1))
      case $outcome in
      identical) fk_identical[$f]=$((${fk_identical[$f]:-0} + 1)) ;;
      failed) fk_failed[$f]=$((${fk_failed[$f]:-0} + 1)) ;;
      bad) fk_bad[$f]=$((${fk_bad[$f]:-0} + 1)) ;;
      esac
    done
    unset seen
    kindcount[$kind]=$((kindcount[$kind] + 1))
    total=$((total + 1))
  done
  printf '%-14s %6d %10d %14d %5d\n' "$kind" "${kindcount[$kind]}" "${identical[$kind]}" "${failed[$kind]}" \
    "${bad[$kind]}"
done
echo
printf '%-14s %6s %10s %14s %5s\n' fault runs identical failed-cleanly bad
for f in $(printf '%s\n' "${!fk_runs[@]}" | sort); do
  printf '%-14s %6d %10d %14d %5d\n' "$f" "${fk_runs[$f]}" "${fk_identical[$f]:-0}" "${fk_failed[$f]:-0}" \
    "${fk_bad[$f]:-0}"
done
allbad=0
for kind in "${kinds[@]}"; do allbad=$((allbad + bad[$kind])); done
echo "soak: $total runs in $((SECONDS - start)) s, bad $allbad"
[ $allbad -eq 0 ]
