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

# run_slice TAG: lets the stopped side run for one slice; prints "FRAMES SECONDS
# THREAD_CPU PROCESS_CPU" counted between the first frame after the restart
# and the last before the stop.
run_slice() {
  local tag=$1 stats="$runs/$1.probe" resumed
  resumed=$(monotonic)
  kill -CONT "${pid_of[$tag]}"
  # The probe rewrites its file on the first frame after a pause of 0.25 s.
  wait_for 30 written_after "$stats" "$resumed" || true
  local a_swaps a_time a_thread a_process
  a_swaps=$(value swaps "$stats")
  a_time=$(value last_swap_s "$stats")
  a_thread=$(value last_swap_thread_cpu_s "$stats")
  a_process=$(value last_swap_process_cpu_s "$stats")
  sleep "$slice"
  # A slow room gets longer slices: at least 20 frames each.
  wait_for 30 frames_since "$stats" $((a_swaps + 20)) || true
  kill -STOP "${pid_of[$tag]}"
  sleep 0.05
  awk -v n=$(($(value swaps "$stats") - a_swaps)) \
    -v t="$(value last_swap_s "$stats") $a_time" \
    -v c="$(value last_swap_thread_cpu_s "$stats") $a_thread" \
    -v p="$(value last_swap_process_cpu_s "$stats") $a_process" \
    'BEGIN { split(t, T, " "); split(c, C, " "); split(p, P, " "); print n, T[1] - T[2], C[1] - C[2], P[1] - P[2] }'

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
    for tag in "${order[@]}"; do line+="$tag $(run_slice "$tag") "; done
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

# Per slice pair: walkthrough's and the floor's frames per second, the ratio;
# each side's CPU milliseconds per frame on the drawing thread and in the
# whole process, and walkthrough's over the floor's.
slice_rates() {  # slice_rates PASS ROOM
  cat "$runs/fps-$1-$2"-*.slices | awk '{
    for (i = 1; i <= 10; i += 5) {
      k = $i ~ /-program-/ ? "p" : "f"
      rate[k] = ($(i + 2) > 0) ? $(i + 1) / $(i + 2) : 0
      thread[k] = ($(i + 1) > 0) ? 1000 * $(i + 3) / $(i + 1) : 0
      process[k] = ($(i + 1) > 0) ? 1000 * $(i + 4) / $(i + 1) : 0
    }
    print rate["p"], rate["f"], (rate["f"] > 0 ? rate["p"] / rate["f"] : 0),
      thread["p"], thread["f"], (thread["f"] > 0 ? thread["p"] / thread["f"] : 0),
      process["p"], process["f"], (process["f"] > 0 ? process["p"] / process["f"] : 0)
  }'
}

# walkthrough's frames per second over the floor's with every slice of a side
# pooled (all its frames over all its time): less robust to a disturbed
# slice than the median of the pairs, but without its spread.
pooled_ratio() {  # pooled_ratio PASS ROOM
  cat "$runs/fps-$1-$2"-*.slices | awk '{
    for (i = 1; i <= 10; i += 5) { k = $i ~ /-program-/ ? "p" : "f"; frames[k] += $(i + 1); time[k] += $(i + 2) }
  } END { print (frames["f"] > 0 && time["p"] > 0) ? (frames["p"] / time["p"]) / (frames["f"] / time["f"]) : 0 }'
}

fps_runs() {  # fps_runs PASS
  local pass=$1
  echo "Frame-rate runs ($pass): $rounds rounds of $slices slice pairs of ${slice} s, load $(cut -d' ' -f1-3 /proc/loadavg)"
  for round in $(seq "$rounds"); do
    for room in "${sizes[@]}"; do
      paired_round "$pass" "$room" "$round"
      awk -v r="$round" -v room="$room" '{ p += $1; f += $2; n++ } END {
        printf "  round %d %-7s walkthrough %9.2f fps  floor %9.2f fps\n", r, room, p / n, f / n }' \
        < <(slice_rates "$pass" "$room" | tail -n "$slices")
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
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
figures() {  # figures KEY KIND ROOM PASS: every round's value
  for round in $(seq "$rounds"); do value "$1" "$runs/fps-$4-$3-$2-$round.stats"; done
}

first_err=$(ls "$runs"/fps-*-floor-*.err | head -n 1)
texture_lines=$(grep '^texture ' "$first_err" || true)
texels=$(awk '/^texture / { s += $NF } END { print s + 0 }' <<<"$texture_lines")
echo
echo "GL: $(sed -n 's/^gl_renderer //p' "$first_err"), $(sed -n 's/^gl_version //p' "$first_err")"

frame_table() {  # frame_table PASS: one line per room
  local pass=$1 table="$results/frames-$1.tsv"
  printf 'room\tquads\tprogram_fps\tfloor_fps\tratio\tprogram_ms\tfloor_ms\tprogram_first_ms\tfloor_first_ms\tprogram_hwm_kb\tfloor_hwm_kb\texits\tratio_min\tratio_max\tpairs\tprogram_thread_cpu_ms\tfloor_thread_cpu_ms\tthread_cpu_ratio\tprogram_process_cpu_ms\tfloor_process_cpu_ms\tprocess_cpu_ratio\tpooled_ratio\n' >"$table"
  for room in "${sizes[@]}"; do
    local p_fps f_fps ratio
    p_fps=$(slice_rates "$pass" "$room" | awk '{ print $1 }' | median)
    f_fps=$(slice_rates "$pass" "$room" | awk '{ print $2 }' | median)
    ratio=$(slice_rates "$pass" "$room" | awk '{ print $3 }' | median)
    awk -v OFS='\t' -v r="$room" -v q="${quads[$room]}" -v p="$p_fps" -v f="$f_fps" -v ratio="$ratio" \
      -v pf="$(figures first_swap_from_start_ms program "$room" "$pass" | median)" \
      -v ff="$(figures first_swap_from_start_ms floor "$room" "$pass" | median)" \
      -v ph="$(figures vm_hwm_proc_kb program "$room" "$pass" | median)" \
      -v fh="$(figures vm_hwm_proc_kb floor "$room" "$pass" | median)" \
      -v e="$(figures exit program "$room" "$pass" | sort -u | paste -sd, -)" \
      -v range="$(slice_rates "$pass" "$room" | awk 'NR == 1 || $3 < lo { lo = $3 } NR == 1 || $3 > hi { hi = $3 } END { print lo "\t" hi "\t" NR }')" \
      -v cpu="$(for column in 4 5 6 7 8 9; do slice_rates "$pass" "$room" | awk -v c=$column '{ print $c }' | median; done | paste -sd'\t' -)" \
      -v pooled="$(pooled_ratio "$pass" "$room")" \
      'BEGIN { print r, q, p, f, ratio, (p > 0 ? 1000 / p : 0), (f > 0 ? 1000 / f : 0), pf, ff, ph, fh, e, range, cpu, pooled }' >>"$table"
  done
  echo
  case $pass in
    threads) echo "Frames per second, llvmpipe's default threads (medians over $((rounds * slices)) slice pairs, the range of the pairs' ratios in brackets; target: walkthrough >= 0.97 x floor); CPU per frame, walkthrough against the floor" ;;
    poll) echo "Frames per second, llvmpipe's default threads, the floor loop polling SDL's empty event queue once per frame as walkthrough's loop does (medians over $((rounds * slices)) slice pairs): what walkthrough costs beyond the design's loop" ;;
    single) echo "Frames per second, LP_NUM_THREADS=0 (medians over $((rounds * slices)) slice pairs; for the growth with the room)" ;;
  esac
  awk -F'\t' -v pass="$pass" 'NR > 1 {
    verdict = pass == "threads" ? ($5 >= 0.97 ? "met" : "NOT MET") : ""
    printf "  %-7s %7d quads  walkthrough %9.2f fps (%8.3f ms)  floor %9.2f fps (%8.3f ms)  ratio %.3f (%.3f-%.3f) %s\n",
      $1, $2, $3, $6, $4, $7, $5, $13, $14, verdict
    printf "          all slices pooled: ratio %.3f\n", $22
    printf "          CPU per frame: drawing thread %.3f ms against %.3f ms (%.3f), process %.3f ms against %.3f ms (%.3f)\n",
      $16, $17, $18, $19, $20, $21
  }' "$table"
  # The demo is another kind of room (a few large quads that fill the
  # screen); the fit takes the generated rooms, which differ only in count.
  echo "  Frame time against quads, least squares t = a + b * quads over the generated rooms:"
  for column in 6:walkthrough 7:floor; do
    awk -F'\t' -v c="${column%%:*}" -v name="${column#*:}" 'NR > 1 && $1 != "demo" {
      n++; x[n] = $2; y[n] = $c; sx += $2; sy += $c; sxx += $2 * $2; sxy += $2 * $c
    } END {
      if (n < 2) { printf "    %-11s fewer than two generated rooms: no fit\n", name; exit }
      b = (n * sxy - sx * sy) / (n * sxx - sx * sx); a = (sy - b * sx) / n
      for (i = 1; i <= n; i++) { f = a + b * x[i]; ss += (y[i] - f) ^ 2; st += (y[i] - sy / n) ^ 2 }
      printf "    %-11s a = %.3f ms, b = %.3f us per quad, R^2 = %.5f; residuals:", name, a, b * 1000, 1 - ss / st
      for (i = 1; i <= n; i++) printf " %d: %+.1f%%", x[i], 100 * (y[i] - (a + b * x[i])) / y[i]
      printf "\n    %-11s cost per added quad between rooms:", ""
      for (i = 2; i <= n; i++) printf " %d-%d: %.3f us", x[i - 1], x[i], 1000 * (y[i] - y[i - 1]) / (x[i] - x[i - 1])
      printf "\n"
    }' "$table"
  done
}

for pass in $passes; do frame_table "$pass"; done
table="$results/frames-${passes%% *}.tsv"

echo
echo "Time from process start to the first frame (median of the rounds, each side starting alone; clock-tick resolution, 10 ms):"
awk -F'\t' 'NR > 1 { printf "  %-7s walkthrough %8.1f ms   floor %8.1f ms\n", $1, $8, $9 }' "$table"

echo "Peak resident memory (VmHWM from /proc/PID/status before the end; median of the rounds):"
echo "  textures: $texels texels in all levels (GL's own level sizes):"
sed 's/^/    /' <<<"$texture_lines"
awk -F'\t' -v texels="$texels" 'NR > 1 {
  room_bytes = $2 * 4 * 3 * 4 + 2 * $2 * 4
  printf "  %-7s walkthrough %7d KiB  floor %7d KiB  walkthrough - floor %+6d KiB | room arrays %7.1f KiB, textures %7.1f KiB at 4 B/texel (%7.1f KiB at 3)\n",
    $1, $10, $11, $10 - $11, room_bytes / 1024, texels * 4 / 1024, texels * 3 / 1024
}' "$table"
awk -F'\t' 'NR > 1 { hwm[$1] = $10; fl[$1] = $11; q[$1] = $2 } END {
  if (!("100000" in hwm && "demo" in hwm)) exit
  rooms = ((q["100000"] - q["demo"]) * 4 * 12 + (q["100000"] - q["demo"]) * 8) / 1024
  printf "  100000 over the demo: walkthrough %+d KiB, floor %+d KiB; room arrays %+.1f KiB\n",
    hwm["100000"] - hwm["demo"], fl["100000"] - fl["demo"], rooms
}' "$table"

if [[ ${#alloc_rooms[@]} -gt 0 ]]; then
  echo "Heap allocations over $alloc_frames frames after frame $alloc_from (malloc, calloc, realloc, memalign), by the first caller outside the C and C++ runtimes:"
  for room in "${alloc_rooms[@]}"; do
    for kind in program floor; do
      s="$runs/alloc-$room-$kind.stats"
      printf '  %-5s %-8s window %-5s main thread %7s: ours %s, SDL %s, GL %s, X11 %s, runtime %s, other %s; other threads %s\n' \
        "$room" "$kind" "$(value alloc_window "$s")" "$(value allocs_main_thread "$s")" "$(value allocs_ours "$s")" \
        "$(value allocs_sdl "$s")" "$(value allocs_gl "$s")" "$(value allocs_x11 "$s")" "$(value allocs_runtime "$s")" \
        "$(value allocs_other "$s")" "$(value allocs_other_threads "$s")"
    done
  done
  echo "  Stacks of the first allocations in each window: $runs/alloc-*.probe.stacks"
fi
bad_exits=$(grep -l '^kind=program' "$runs"/*.stats | xargs grep -L '^exit=1$' || true)
if [[ -n "$bad_exits" ]]; then
  echo "walkthrough did not end with status 1 after Escape in: $bad_exits" >&2
fi
