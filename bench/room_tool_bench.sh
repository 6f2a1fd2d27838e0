#!/usr/bin/env bash
# walkthrough-room new against import on generated models, whole process
# (new with --quads all, so that both make every face a quad; the budget's
# simplifier is bench/room_speed.sh's):
# meshes of 20 000 to 1 280 000 triangles, curved (no two triangles join)
# and flat (every pair joins), and a mesh with five 2048 px textures, once
# with its pictures and once without them (their files absent). The two
# verbs run in turn, RUNS times each; each figure is the median, with peak
# resident memory from /usr/bin/time. Last, the time TEXTURE_DECODE (built
# beside the tool with -DWALKTHROUGH_BENCHMARKS=ON) takes to decode the five
# pictures and resample them to 1024 pixels, as new's reader does: new with
# the textures should take no longer than import and that.
# Usage: room_tool_bench.sh WALKTHROUGH_ROOM TEXTURE_DECODE [RUNS] [SIZES]
set -euo pipefail

tool=$1 decode=$2 runs=${3:-5}
read -ra sizes <<<"${4:-20000 80000 320000 1280000}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An OBJ grid of about TRIANGLES triangles, 1 unit a cell; curved: every
# corner at odd x and odd y raised by 0.3, so each pair of neighbours bends.
# The texture coordinates count the cells, so a face shows a whole texture.
# With MATERIALS > 0 the rows are split among that many materials of mesh.mtl.
grid() {
  local triangles=$1 shape=$2 materials=$3
  awk -v t="$triangles" -v shape="$shape" -v m="$materials" 'BEGIN {
    n = int(sqrt(t / 2)); cells = int(t / 2 / n)
    if (m > 0) print "mtllib mesh.mtl"
    for (j = 0; j <= cells; ++j) for (i = 0; i <= n; ++i) {
      z = shape == "curved" ? 0.3 * (i % 2) * (j % 2) : 0
      printf "v %d %d %.6f\nvt %d %d\n", i, j, z, i, j
    }
    for (j = 0; j < cells; ++j) {
      if (m > 0 && j % int((cells + m - 1) / m) == 0) printf "usemtl m%d\n", int(j / int((cells + m - 1) / m))
      for (i = 0; i < n; ++i) {
        a = j * (n + 1) + i + 1; b = a + 1; c = a + n + 2; d = a + n + 1
        printf "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, b, b, c, c, a, a, c, c, d, d
      }
    }
  }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs import and new in turn; prints "import_s new_s import_kb new_kb".
measure() {
  local model=$1 i
  : >"$work/import.t"
  : >"$work/new.t"
  for ((i = 0; i < runs; ++i)); do
    /usr/bin/time -f "%e %M" -a -o "$work/import.t" "$tool" import "$model" -o "$work/out.raw" >/dev/null 2>&1
    rm -rf "$work/room"
    /usr/bin/time -f "%e %M" -a -o "$work/new.t" "$tool" new "$model" "$work/room" --quads all >/dev/null 2>&1
  done
  echo "$(cut -d' ' -f1 "$work/import.t" | median) $(cut -d' ' -f1 "$work/new.t" | median)" \
    "$(cut -d' ' -f2 "$work/import.t" | median) $(cut -d' ' -f2 "$work/new.t" | median)"
}

row() {
  local name=$1 triangles=$2 model=$3
  read -r import new import_kb new_kb < <(measure "$model")
  awk -v name="$name" -v t="$triangles" -v i="$import" -v n="$new" -v ik="$import_kb" -v nk="$new_kb" 'BEGIN {
    printf "| %s | %d | %.2f s | %.2f s | %.2f | %.2f | %.0f MB | %.0f MB | %.2f |\n",
      name, t, i, n, n / i, n / t * 1e6, ik / 1024, nk / 1024, nk / ik }'
}

echo "| model | triangles | import | new | new / import | new, us per triangle | import peak | new peak | new / import peak |"
echo "|---|---|---|---|---|---|---|---|---|"
for shape in curved flat; do
  for size in "${sizes[@]}"; do
    grid "$size" "$shape" 0 >"$work/mesh.obj"
    row "$shape" "$size" "$work/mesh.obj"
  done
done

mkdir -p "$work/textured"
grid 20000 curved 5 >"$work/textured/mesh.obj"
for m in 0 1 2 3 4; do
  printf 'newmtl m%d\nKd 1 1 1\nmap_Kd m%d.jpg\n' "$m" "$m" >>"$work/textured/mesh.mtl"
done
row "five 2048 px textures absent" 20000 "$work/textured/mesh.obj"
for m in 0 1 2 3 4; do
  convert -seed "$m" -size 2048x2048 plasma:fractal -quality 90 "$work/textured/m$m.jpg"
done
row "five 2048 px textures" 20000 "$work/textured/mesh.obj"
for ((i = 0; i < runs; ++i)); do
  /usr/bin/time -f "%e" -a -o "$work/decode.t" "$decode" "$work"/textured/m?.jpg
done
echo
echo "decoding and resampling the five textures alone: $(median <"$work/decode.t") s"
