# Furniture-like dense meshes in OBJ, faces indexing back from the last vertex.
function face(a, b, c) { printf "f %d %d %d\n", a - nv - 1, b - nv - 1, c - nv - 1 }
function vertex(x, y, z) { printf "v %.5f %.5f %.5f\n", x, y, z; return ++nv }
# A rounded box: a cube's faces in n x n cells pushed out to |x|^p + |y|^p + |z|^p = 1.
function rbox(cx, cy, cz, sx, sy, sz, n, p,    f, i, j, u, v, x, y, z, l, base, a) {
  for (f = 0; f < 6; ++f) {
    base = nv
    for (j = 0; j <= n; ++j) for (i = 0; i <= n; ++i) {
      u = 2 * i / n - 1; v = 2 * j / n - 1
      if (f == 0) { x = 1; y = u; z = v } else if (f == 1) { x = -1; y = v; z = u }
      else if (f == 2) { x = v; y = 1; z = u } else if (f == 3) { x = u; y = -1; z = v }
      else if (f == 4) { x = u; y = v; z = 1 } else { x = v; y = u; z = -1 }
      l = (abs(x) ^ p + abs(y) ^ p + abs(z) ^ p) ^ (1 / p)
      vertex(cx + sx * x / l, cy + sy * y / l, cz + sz * z / l)
    }
    for (j = 0; j < n; ++j) for (i = 0; i < n; ++i) {
      a = base + j * (n + 1) + i + 1
      face(a, a + 1, a + n + 2); face(a, a + n + 2, a + n + 1)
    }
  }
}
function abs(x) { return x < 0 ? -x : x }
# A turned piece: radius r (1 + w sin(k pi t)) at height t h, m around, rings high, closed at both ends.
function lathe(cx, cy, cz, r, w, k, h, m, rings,    i, j, t, rr, a, first, bottom, top) {
  first = nv + 1
  for (j = 0; j <= rings; ++j) {
    t = j / rings; rr = r * (1 + w * sin(k * 3.14159265 * t))
    for (i = 0; i < m; ++i) vertex(cx + rr * cos(2 * 3.14159265 * i / m), cy + t * h, cz + rr * sin(2 * 3.14159265 * i / m))
  }
  bottom = vertex(cx, cy, cz); top = vertex(cx, cy + h, cz)
  for (j = 0; j < rings; ++j) for (i = 0; i < m; ++i) {
    a = first + j * m + i; b = first + j * m + (i + 1) % m
    face(a, b + m, b); face(a, a + m, b + m)
  }
  for (i = 0; i < m; ++i) {
    face(bottom, first + i, first + (i + 1) % m)
    face(top, first + rings * m + (i + 1) % m, first + rings * m + i)
  }
}
function use(material) { printf "usemtl %s\n", material }
function sofa(x, z) { use("fabric"); rbox(x, 0.45, z, 1.0, 0.45, 0.42, 45, 6) }
function bed(x, z) { use("linen"); rbox(x, 0.3, z, 1.0, 0.3, 0.8, 40, 6) }
function armchair(x, z) { use("leather"); rbox(x, 0.45, z, 0.45, 0.45, 0.45, 35, 5) }
function table(x, z,    i) {
  use("wood"); rbox(x, 0.74, z, 0.7, 0.03, 0.4, 30, 8)
  for (i = 0; i < 4; ++i) lathe(x + (i % 2 ? 0.6 : -0.6), 0, z + (i < 2 ? 0.3 : -0.3), 0.03, 0.3, 5, 0.72, 64, 40)
}
function chair(x, z,    i) {
  use("wood"); rbox(x, 0.45, z, 0.22, 0.03, 0.22, 20, 8)
  for (i = 0; i < 4; ++i) lathe(x + (i % 2 ? 0.18 : -0.18), 0, z + (i < 2 ? 0.18 : -0.18), 0.02, 0.35, 6, 0.44, 48, 30)
}
function lamp(x, z) { use("brass"); lathe(x, 0, z, 0.05, 0.5, 7, 1.4, 96, 60); use("shade"); lathe(x, 1.4, z, 0.22, 0.25, 1, 0.3, 96, 60) }
function plant(x, z,    i, a, d) {
  use("clay"); lathe(x, 0, z, 0.18, 0.2, 1, 0.35, 64, 40)
  use("leaf")
  for (i = 0; i < 100; ++i) {
    a = i * 2.39996; d = 0.08 + 0.25 * (i % 10) / 10
    rbox(x + d * cos(a), 0.45 + 0.008 * i, z + d * sin(a), 0.09, 0.006, 0.035, 4, 2)
  }
}
BEGIN {
  nv = 0
  print "mtllib furniture.mtl"
  # 34 pieces on the ground floor, in rows.
  split("bed bed sofa sofa sofa armchair armchair armchair armchair table table table chair chair chair chair chair chair chair chair chair chair chair chair lamp lamp lamp lamp plant plant plant plant plant plant", kinds, " ")
  for (k = 1; k <= 34; ++k) {
    x = x0 + ((k - 1) % 6) * dx; z = z0 + int((k - 1) / 6) * dz
    kind = kinds[k]
    if (kind == "bed") bed(x, z); else if (kind == "sofa") sofa(x, z); else if (kind == "armchair") armchair(x, z)
    else if (kind == "table") table(x, z); else if (kind == "chair") chair(x, z); else if (kind == "lamp") lamp(x, z)
    else plant(x, z)
  }
}
