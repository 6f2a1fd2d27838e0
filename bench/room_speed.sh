#!/usr/bin/env bash
# How fast the program walks in rooms that walkthrough-room new makes, run by
# tools/perf (or alone: tools/perf room-speed):
#   tools/with-xvfb bench/room_speed.sh BUILD_DIR RESULTS_DIR
# BUILD_DIR is a Release build with -DWALKTHROUGH_BENCHMARKS=ON and the room
# tool (walkthrough, bench/libframe_probe.so, room-tool/walkthrough-room and
# room-tool/model_to_obj).
#
# The models:
# - spheres, smooth and curved: a cube's faces cut into cells and pushed out
#   to a sphere of 1 m, of about 80 000, 320 000 and 1 280 000 triangles;
# - the FZK house of Debian's assimp-testmodels, furnished: its ground floor
#   holds 34 pieces of furniture made here (bench/furniture.awk: beds,
#   sofas and armchairs as rounded boxes, tables and chairs with turned legs,
#   lamps, plants of 100 leaves in pots; 14 700 to 31 792 triangles each)
#   and two copies of the human figure of the test models
#   (Collada/human.zae, 14 398 faces); no furniture library is at hand, so
#   the pieces are the densest real model there is and furniture-like
#   meshes of the density furniture libraries have.
# Each is made into a room by new (with --inside for the house) at the
# default budget and with --quads all, timed (the median of RUNS runs each,
# in turn). Then the program's frames a second in each room are counted over
# SECONDS seconds after frame 20, ROUNDS times, each time followed by the
# bare house's room (new on the house alone, --inside), so a machine whose
# load drifts weighs on both; the medians, and the ratio of the room's to the
# house's, are printed. The furnished house's start frames at the default
# budget and with --quads all are compared: the share of pixels that differ
# by more than 40 in any channel.
# Environment: SPEED_ROUNDS (3), SPEED_SECONDS (5), SPEED_RUNS (3),
# SPEED_BUDGETS (budgets to try on the furnished house besides the default,
# e.g. "40000 80000"; none by default).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
results=$(cd "$2" && pwd)
rounds=${SPEED_ROUNDS:-3} seconds=${SPEED_SECONDS:-5} runs=${SPEED_RUNS:-3}
read -ra budgets <<<"${SPEED_BUDGETS:-}"
tool="$build/room-tool/walkthrough-room"
to_obj="$build/room-tool/model_to_obj"
models=/usr/share/assimp/models
house_ifc=$(dpkg -L assimp-testmodels 2>/dev/null | grep 'AC14-FZK-Haus\.ifc$' | head -n 1 || true)
house_ifc=${house_ifc:-$models/IFC/AC14-FZK-Haus.ifc}
human=$(dirname "$(dirname "$house_ifc")")/Collada/human.zae
work="$results/room-speed"
rm -rf "$work"
mkdir -p "$work/models" "$work/rooms" "$work/runs"

# ---- Models ------------------------------------------------------------------
# sphere TRIANGLES: the cube sphere, 12 n^2 triangles, each cell's diagonal
# alternating, so that no two triangles lie in one plane.
sphere() {
  awk -v n="$(awk -v t="$1" 'BEGIN { print int(sqrt(t / 12) + 0.5) }')" 'BEGIN {
    for (f = 0; f < 6; ++f) for (j = 0; j <= n; ++j) for (i = 0; i <= n; ++i) {
      u = 2 * i / n - 1; v = 2 * j / n - 1
      if (f == 0) { x = 1; y = u; z = v } else if (f == 1) { x = -1; y = v; z = u }
      else if (f == 2) { x = v; y = 1; z = u } else if (f == 3) { x = u; y = -1; z = v }
      else if (f == 4) { x = u; y = v; z = 1 } else { x = v; y = u; z = -1 }
      l = sqrt(x * x + y * y + z * z)
      printf "v %.6f %.6f %.6f\n", x / l, y / l + 1, z / l
    }
    for (f = 0; f < 6; ++f) for (j = 0; j < n; ++j) for (i = 0; i < n; ++i) {
      a = f * (n + 1) * (n + 1) + j * (n + 1) + i + 1; b = a + 1; c = a + n + 2; d = a + n + 1
      if ((i + j) % 2) printf "f %d %d %d\nf %d %d %d\n", a, b, c, a, c, d
      else printf "f %d %d %d\nf %d %d %d\n", a, b, d, b, c, d
    }
  }'
}

spheres=(80000 320000 1280000)
for t in "${spheres[@]}"; do sphere "$t" >"$work/models/sphere-$t.obj"; done

# The furnished house: the house and each human figure through model_to_obj,
# the furniture from bench/furniture.awk, in rows over the ground floor, in
# one OBJ whose faces index back from the last vertex.
furnished="$work/models/furnished"
mkdir -p "$furnished"
"$to_obj" "$house_ifc" house 1 0 0 0 "$furnished/house.obj" 2>"$work/house-bounds.txt"
"$to_obj" "$human" human 1 4 0 -4 "$furnished/human1.obj" 2>/dev/null
"$to_obj" "$human" human 1 9 0 -9 "$furnished/human2.obj" 2>/dev/null
awk -v x0=-1.5 -v dx=2.6 -v z0=-11 -v dz=2.3 -f "$root/bench/furniture.awk" >"$furnished/furniture.obj"
cat >"$furnished/furniture.mtl" <<'EOF'
newmtl fabric
Kd 0.35 0.45 0.6
newmtl linen
Kd 0.9 0.88 0.8
newmtl leather
Kd 0.45 0.25 0.15
newmtl wood
Kd 0.55 0.4 0.25
newmtl brass
Kd 0.8 0.65 0.3
newmtl shade
Kd 0.95 0.9 0.75
newmtl clay
Kd 0.7 0.4 0.3
newmtl leaf
Kd 0.2 0.5 0.2
EOF
cat "$furnished"/{house,furniture,human1,human2}.obj >"$furnished/furnished.obj"

# ---- Rooms -------------------------------------------------------------------
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# make NAME MODEL [OPTIONS...]: the room, timed RUNS times; its report kept.
declare -A made_s
make() {
  local name=$1 model=$2 i
  shift 2
  : >"$work/runs/$name.time"
  for ((i = 0; i < runs; ++i)); do
    rm -rf "$work/rooms/$name"
    /usr/bin/time -f "%e" -a -o "$work/runs/$name.time" "$tool" new "$model" "$work/rooms/$name" "$@" \
      >"$work/runs/$name.report" 2>"$work/runs/$name.err"
  done
  made_s[$name]=$(median <"$work/runs/$name.time")
}

quads_of() { sed -n 's/^quads: \([0-9]*\) .*/\1/p' "$work/runs/$1.report"; }
faces_of() { sed -n "s/.* from the model's \([0-9]*\) faces.*/\1/p" "$work/runs/$1.report"; }
deviation_of() { sed -n 's/.*the largest deviation \([0-9.e+-]*\) cm/\1/p' "$work/runs/$1.report"; }

make house "$house_ifc" --inside
rooms=()
for t in "${spheres[@]}"; do
  make "sphere-$t" "$work/models/sphere-$t.obj"
  make "sphere-$t-all" "$work/models/sphere-$t.obj" --quads all
  rooms+=("sphere-$t")
done
make furnished "$furnished/furnished.obj" --inside
make furnished-all "$furnished/furnished.obj" --inside --quads all
rooms+=(furnished furnished-all)
for b in "${budgets[@]}"; do
  make "furnished-$b" "$furnished/furnished.obj" --inside --quads "$b"
  rooms+=("furnished-$b")
done

# ---- Frames ------------------------------------------------------------------
value() { sed -n "s/^$1=//p" "$2"; }

# fps ROOM TAG: the program in the room; its frames a second over SECONDS
# after frame 20 on standard output, its window after them in TAG.png.
fps() {
  local room=$1 tag=$2 stats="$work/runs/$2.probe" pid window
  rm -f "$stats"
  (cd "$work/rooms/$room" && exec env LD_PRELOAD="$build/bench/libframe_probe.so" WALKTHROUGH_PROBE_OUT="$stats" \
    "$build/walkthrough" >/dev/null 2>"$work/runs/$tag.err") &
  pid=$!
  local deadline=$((SECONDS + 120))
  until [[ -s "$stats" ]] && (($(value swaps "$stats") >= 20)); do
    ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null || { echo "$tag: no 20 frames" >&2; return 1; }
    sleep 0.05
  done
  local swaps0 t0 swaps1 t1
  swaps0=$(value swaps "$stats") t0=$(value last_swap_s "$stats")
  sleep "$seconds"
  sleep 0.3  # the probe rewrites its file four times a second
  swaps1=$(value swaps "$stats") t1=$(value last_swap_s "$stats")
  window=$(xdotool search --pid "$pid" 2>/dev/null | head -n 1 || true)
  [[ -n "$window" ]] && import -window "$window" "$work/runs/$tag.png" 2>/dev/null || true
  xdotool key Escape 2>/dev/null || true
  sleep 0.5
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v n=$((swaps1 - swaps0)) -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.2f\n", n / (t1 - t0) }'
}

declare -A room_fps house_fps
for room in "${rooms[@]}"; do
  : >"$work/runs/$room.fps"
  : >"$work/runs/$room.house-fps"
  for ((r = 1; r <= rounds; ++r)); do
    fps "$room" "$room-$r" >>"$work/runs/$room.fps"
    fps house "house-for-$room-$r" >>"$work/runs/$room.house-fps"
  done
  room_fps[$room]=$(median <"$work/runs/$room.fps")
  house_fps[$room]=$(median <"$work/runs/$room.house-fps")
done

# The share of the start frame's pixels that differ by more than 40 of 255
# in any channel.
differing() {
  convert "$1" "$2" -compose difference -composite -separate -evaluate-sequence max \
    -threshold 15.69% -format "%[fx:mean]" info:
}

# ---- Report ------------------------------------------------------------------
echo "Rooms from new, frames a second over $seconds s after frame 20 (median of $rounds), each run followed by the bare house's"
echo "(the FZK house, --inside: $(quads_of house) quads):"
echo
echo "| room | model faces | quads | largest deviation | new | new --quads all | frames a second | bare house's | ratio |"
echo "|---|---|---|---|---|---|---|---|---|"
for room in "${rooms[@]}"; do
  all="$room-all"
  [[ $room == *-all || -z ${made_s[$all]:-} ]] && all=""
  awk -v room="$room" -v faces="$(faces_of "$room")" -v quads="$(quads_of "$room")" -v dev="$(deviation_of "$room")" \
    -v new="${made_s[$room]}" -v all="${all:+${made_s[$all]}}" -v fps="${room_fps[$room]}" -v house="${house_fps[$room]}" 'BEGIN {
      printf "| %s | %d | %d | %s cm | %.2f s | %s | %.1f | %.1f | %.2f |\n", room, faces, quads, dev, new,
        all == "" ? "" : sprintf("%.2f s (new / all %.2f)", all, new / all), fps, house, fps / house }'
done
echo
echo "new on the house alone: $(quads_of house) quads from $(faces_of house) faces, ${made_s[house]} s"
echo "furnished house's start frame at the default budget against --quads all: $(differing \
  "$work/runs/furnished-1.png" "$work/runs/furnished-all-1.png") of the pixels differ by more than 40 in a channel"
