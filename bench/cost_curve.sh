#!/usr/bin/env bash
# The cost curve in docs/PERFORMANCE.md, made again with one command:
#   bench/cost_curve.sh
# Time to the first frame and CPU time per frame against the number of quads
# (generated rooms of 1 000 to 100 000 quads, log axes), walkthrough beside
# its floors: the floor loop (frame_floor: the same window, textures and GL
# calls, no listing) and, for the first frame, the printf listing of the same
# rows alone (room_bench's floor). It installs what it needs
# (tools/install-deps cost-curve: what tools/perf needs, and gnuplot), builds build-perf/, runs the frame-rate probe with
# llvmpipe's default threads only and the listing benchmark at the rooms' row
# counts, and writes docs/cost-curve.png; the figures stay in
# build-perf/cost-curve/ (cost-curve.tsv, the probe's and the benchmark's
# output). Takes about 8 minutes. Environment: COST_QUADS (the rooms, default
# "1000 2000 5000 10000 20000 50000 100000"), COST_ROUNDS (3), COST_SLICES (2)
# and COST_SLICE (1 s) for the probe; PERF_BENCH_CPU as for tools/perf.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-perf"
results="$build/cost-curve"
plot="$root/docs/cost-curve.png"
read -ra quads <<<"${COST_QUADS:-1000 2000 5000 10000 20000 50000 100000}"

"$root/tools/install-deps" cost-curve

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DWALKTHROUGH_BENCHMARKS=ON -DWALKTHROUGH_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target perf_tools
rm -rf "$results"
mkdir -p "$results"

echo "== Frame-rate probe: ${quads[*]} quads =="
PERF_PASSES=threads PERF_ROOMS="${quads[*]}" PERF_ALLOCS=0 PERF_ROUNDS="${COST_ROUNDS:-3}" \
  PERF_SLICES="${COST_SLICES:-2}" PERF_SLICE="${COST_SLICE:-1}" \
  "$root/tools/with-xvfb" "$root/bench/frame_probe.sh" "$build" "$results/probe" | tee "$results/probe.txt"

echo "== The listing and its printf floor at 4 rows per quad =="
rows=$(printf '%s\n' "${quads[@]}" | awk '{ printf "%s%d", (NR > 1 ? "," : ""), 4 * $1 }')
cpu=${PERF_BENCH_CPU:-$(($(nproc) - 1))}
ROOM_BENCH_ROWS=$rows taskset -c "$cpu" "$build/bench/room_bench" --benchmark_filter='^print_room_listing/' \
  --benchmark_repetitions=5 --benchmark_min_time=0.2 --benchmark_color=false | tee "$results/listing.txt"

# quads, first frame (walkthrough, floor loop), the printf listing floor and
# our listing of the same rows, CPU per frame (process, driver threads
# included; walkthrough, floor loop), all in ms.
table="$results/cost-curve.tsv"
printf 'quads\tfirst_frame_ms\tfloor_first_frame_ms\tprintf_listing_ms\tlisting_ms\tcpu_per_frame_ms\tfloor_cpu_per_frame_ms\n' >"$table"
for n in "${quads[@]}"; do
  awk -F'\t' -v n="$n" 'NR > 1 && $1 == n { printf "%s\t%s\t%s\t", $2, $8, $9 }' "$results/probe/frames-threads.tsv"
  awk -v rows=$((4 * n)) '$1 == "print_room_listing" && $2 == rows { printf "%s\t%s\t", $4, $3 }' "$results/listing.txt"
  awk -F'\t' -v n="$n" 'NR > 1 && $1 == n { printf "%s\t%s\n", $19, $20 }' "$results/probe/frames-threads.tsv"
done >>"$table"
column -t "$table"

last=${quads[${#quads[@]} - 1]}
awk -F'\t' -v n="$last" '$1 == n {
  printf "At %d quads: first frame %.1f ms, the printf listing of its rows alone %.1f ms: %.2f x\n", n, $2, $4, $2 / $4 }' "$table"

gnuplot <<EOF
set terminal pngcairo size 1200,480 font ",10"
set output "$plot"
set datafile separator tab
set key autotitle columnhead
set logscale xy
set xrange [800:125000]
set xlabel "quads in the room"
set grid
set key top left
set multiplot layout 1,2
set title "Time from process start to the first frame"
set ylabel "ms"
plot "$table" using 1:2 with linespoints lw 2 pt 7 title "walkthrough", \
     "" using 1:3 with linespoints lw 2 pt 5 title "floor loop (window, textures, GL calls; no listing)", \
     "" using 1:4 with linespoints lw 2 pt 9 dt 2 title "printf listing of the rows alone"
set title "CPU time per frame (process, driver threads included)"
set ylabel "ms per frame"
plot "$table" using 1:6 with linespoints lw 2 pt 7 title "walkthrough", \
     "" using 1:7 with linespoints lw 2 pt 5 title "floor loop"
unset multiplot
EOF
echo "Plot: $plot; figures: $table"
