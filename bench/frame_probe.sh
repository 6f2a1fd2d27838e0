#!/usr/bin/env bash
# The frame-rate probe, run by tools/perf inside an X server of its own:
#   tools/with-xvfb bench/frame_probe.sh BUILD_DIR RESULTS_DIR
# It starts a second X server for itself, so that walkthrough and the floor
# loop (frame_floor) each have one; both have libframe_probe.so preloaded.
#
# Frame rates, for the demo room and generated rooms of 1 000, 10 000 and
# 100 000 quads (with the demo's Images/): in each round walkthrough is
# started and shows its first frame, then the floor does, each alone; then
# the two take turns, one running while the other is stopped (SIGSTOP), for
# SLICES slices of SLICE seconds (and at least 20 frames) each, and the
# frames of every slice are counted. A machine whose load drifts over seconds thus weighs on both alike:
# the ratio is taken slice pair by slice pair. The rounds swap the displays
# and which side starts. The peak resident memory is read from /proc before a
# run is ended (Escape for walkthrough, which must then exit with status 1;
# SIGKILL for the floor, which reads no events).
# The rates are taken twice: with llvmpipe's default rasteriser threads (what
# a user gets; the target is checked there) and with LP_NUM_THREADS=0,
# rasterising on the calling thread, where a frame is plain CPU work and its
# growth with the room shows without the threads' overlap.
# Between the two, a pass with the default threads in which the floor loop
# also polls SDL's empty event queue once per frame (FRAME_FLOOR_POLL=1), as
# the program's loop is built to: it tells the poll's share of the ratio from
# anything else of the program's.
# Then one run of each, on the demo and the 1 000-quad room, counts the heap
# allocations over the 1 000 frames after frame ALLOC_FROM.
# Nothing moves the pointer meanwhile.
# Environment: PERF_ROUNDS (3), PERF_SLICES (6), PERF_SLICE (1.5 s),
# PERF_WARMUP (1 s), PERF_ALLOC_FROM (100), PERF_CPUS (a taskset CPU list for
# the runs; unset: none); for a quick look at one case, PERF_PASSES
# ("threads poll single"), PERF_ROOMS ("demo 1000 10000 100000") and
# PERF_ALLOCS (1; 0 leaves the allocation runs out).
# PERF_SHOTS=1 saves a screenshot of each side at the end of each round.
# This script runs the programs and records the probe's readings; the rates,
# ratios, medians, fits and the report are bench/probe_report.cpp's.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ -z "${FRAME_PROBE_FIRST_DISPLAY:-}" ]]; then
  export FRAME_PROBE_FIRST_DISPLAY=$DISPLAY
  exec "$root/tools/with-xvfb" "$0" "$@"
fi
displays=("$FRAME_PROBE_FIRST_DISPLAY" "$DISPLAY")

build=$(cd "$1" && pwd)
mkdir -p "$2"
results=$(cd "$2" && pwd)
rounds=${PERF_ROUNDS:-3}
slices=${PERF_SLICES:-6}
slice=${PERF_SLICE:-1.5}
warmup=${PERF_WARMUP:-1}
alloc_from=${PERF_ALLOC_FROM:-100}
alloc_frames=1000

walkthrough="$build/walkthrough"
floor="$build/bench/frame_floor"
probe="$build/bench/libframe_probe.so"
report="$build/bench/probe_report"
demo="$build/share/walkthrough"
pin=()
[[ -n "${PERF_CPUS:-}" ]] && pin=(taskset -c "$PERF_CPUS")

rooms="$results/rooms"
runs="$results/runs"
rm -rf "$rooms" "$runs"
mkdir -p "$rooms" "$runs"

# ---- Rooms -------------------------------------------------------------------
read -ra sizes <<<"${PERF_ROOMS:-demo 1000 10000 100000}"
declare -A quads
ln -s "$demo" "$rooms/demo"
quads[demo]=$(($(head -n 1 "$demo/room.raw" | cut -d, -f1) / 4))
for n in "${sizes[@]}"; do
  [[ $n == demo ]] && continue
  mkdir -p "$rooms/$n"
  "$build/bench/make_room" "$n" "$rooms/$n/room.raw"
  ln -s "$demo/Images" "$rooms/$n/Images"
  quads[$n]=$n
done

# ---- Runs --------------------------------------------------------------------
value() {  # value KEY FILE
  sed -n "s/^$1=//p" "$2"
}

wait_for() {  # wait_for SECONDS COMMAND...: polls every 50 ms
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

first_frame_or_end() { [[ -s "$1" ]] || ! kill -0 "$2" 2>/dev/null; }
window_done() { [[ -s "$1" && $(value alloc_window "$1") == done ]]; }
written_after() { [[ -s "$1" ]] && awk -v t="$2" -v s="$(value last_swap_s "$1")" 'BEGIN { exit !(s > t) }'; }
frames_since() { (($(value swaps "$1") >= $2)); }
readings() { echo "$(value swaps "$1") $(value last_swap_s "$1") $(value last_swap_thread_cpu_s "$1") $(value last_swap_process_cpu_s "$1")"; }
monotonic() { awk '{ print $1 }' /proc/uptime; }  # only compared with itself

declare -A pid_of display_of

# start KIND ROOM TAG DISPLAY [ALLOC_FROM]: starts one side and waits for its
# first frame.
start() {
  local kind=$1 room=$2 tag=$3 display=$4 alloc=${5:-}
  local bin=$walkthrough
  [[ $kind == floor ]] && bin=$floor
  local stats="$runs/$tag.probe"
  local env=(DISPLAY="$display" LD_PRELOAD="$probe" WALKTHROUGH_PROBE_OUT="$stats")
  [[ -n "$alloc" ]] && env+=(WALKTHROUGH_PROBE_ALLOC_FROM="$alloc" WALKTHROUGH_PROBE_ALLOC_FRAMES="$alloc_frames")
  (cd "$rooms/$room" && exec env "${env[@]}" "${pin[@]}" "$bin" >"$runs/$tag.out" 2>"$runs/$tag.err") &
  pid_of[$tag]=$!
  display_of[$tag]=$display
  if ! wait_for 120 first_frame_or_end "$stats" "${pid_of[$tag]}" || [[ ! -s "$stats" ]]; then
    echo "$tag: no frame within 120 s; its standard error:" >&2
    cat "$runs/$tag.err" >&2
    kill -9 "${pid_of[$tag]}" 2>/dev/null || true
    return 1
  fi
}

# finish KIND TAG: reads the peak resident memory, ends the run and writes
# TAG.stats: the probe's last figures plus what was measured here.
finish() {
  local kind=$1 tag=$2
  local pid=${pid_of[$tag]}
  local hwm status=killed
  hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
  kill -CONT "$pid" 2>/dev/null || true
  if [[ $kind == program ]]; then
    DISPLAY=${display_of[$tag]} xdotool key Escape
    if wait_for 10 bash -c "! kill -0 $pid 2>/dev/null"; then
      wait "$pid" && status=0 || status=$?
    else
      kill -9 "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  else
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  {
    cat "$runs/$tag.probe"
    echo "kind=$kind"
    echo "vm_hwm_proc_kb=$hwm"
    echo "exit=$status"
  } >"$runs/$tag.stats"
}

# run_slice TAG: lets the stopped side run for one slice; prints "TAG", then
# the swaps, the last swap's time and the thread's and process's CPU seconds
# at it, read at the first frame after the restart and at the last before the
# stop (bench/probe_report.cpp takes the differences).
run_slice() {
  local tag=$1 stats="$runs/$1.probe" resumed
  resumed=$(monotonic)
  kill -CONT "${pid_of[$tag]}"
  # The probe rewrites its file on the first frame after a pause of 0.25 s.
  wait_for 30 written_after "$stats" "$resumed" || true
  local before
  before=$(readings "$stats")
  sleep "$slice"
  # A slow room gets longer slices: at least 20 frames each.
  wait_for 30 frames_since "$stats" $((${before%% *} + 20)) || true
  kill -STOP "${pid_of[$tag]}"
  sleep 0.05
  echo "$tag $before $(readings "$stats")"
}

# paired_round PASS ROOM ROUND: one round of walkthrough against the floor.
paired_round() {
  local pass=$1 room=$2 round=$3
  local program="fps-$pass-$room-program-$round" floor_tag="fps-$pass-$room-floor-$round"
  local d=$((round % 2))
  start program "$room" "$program" "${displays[$d]}"
  sleep "$warmup"
  kill -STOP "${pid_of[$program]}"
  start floor "$room" "$floor_tag" "${displays[$((1 - d))]}"
  sleep "$warmup"
  kill -STOP "${pid_of[$floor_tag]}"
  local order=("$program" "$floor_tag")
  ((round % 2 == 0)) && order=("$floor_tag" "$program")
  local log="$runs/fps-$pass-$room-$round.slices"
  : >"$log"
  for _ in $(seq "$slices"); do
    local line=""
    for tag in "${order[@]}"; do line+="$(run_slice "$tag") "; done
    echo "$line" >>"$log"
  done
  if [[ ${PERF_SHOTS:-0} == 1 ]]; then
    for tag in "$program" "$floor_tag"; do
      kill -CONT "${pid_of[$tag]}"
      sleep 0.5
      DISPLAY=${display_of[$tag]} import -window root "$runs/$tag.png"
    done
  fi
  finish program "$program"
  finish floor "$floor_tag"
}

fps_runs() {  # fps_runs PASS
  local pass=$1
  echo "Frame-rate runs ($pass): $rounds rounds of $slices slice pairs of ${slice} s, load $(cut -d' ' -f1-3 /proc/loadavg)"
  for round in $(seq "$rounds"); do
    for room in "${sizes[@]}"; do
      paired_round "$pass" "$room" "$round"
      "$report" round "$runs" "$pass" "$room" "$round"
    done
  done
}

passes=${PERF_PASSES:-threads poll single}
[[ " $passes " == *" threads "* ]] && fps_runs threads
[[ " $passes " == *" poll "* ]] && (export FRAME_FLOOR_POLL=1 && fps_runs poll)
[[ " $passes " == *" single "* ]] && (export LP_NUM_THREADS=0 && fps_runs single)

alloc_rooms=(demo 1000)
[[ ${PERF_ALLOCS:-1} == 0 ]] && alloc_rooms=()
for room in "${alloc_rooms[@]}"; do
  for kind in program floor; do
    start "$kind" "$room" "alloc-$room-$kind" "${displays[0]}" "$alloc_from"
    wait_for 600 window_done "$runs/alloc-$room-$kind.probe" || echo "alloc-$room-$kind: the window did not close" >&2
    finish "$kind" "alloc-$room-$kind"
  done
done
echo "Load after the probe: $(cut -d' ' -f1-3 /proc/loadavg)"

# ---- Report ------------------------------------------------------------------
rooms_with_quads=()
for room in "${sizes[@]}"; do rooms_with_quads+=("$room:${quads[$room]}"); done
"$report" report "$results" "$rounds" "$slices" "$passes" "${rooms_with_quads[*]}" "${alloc_rooms[*]}" \
  "$alloc_from" "$alloc_frames"
