#include "toolkit/geometry/hex_helper/hex_helper.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "engine/jobs/jobs.h"
#include "engine/render/line_renderer.h"
#include "engine/render/mesh.h"
#include "toolkit/foundation/common/common.h"
#include "toolkit/foundation/extensions/extensions.h"

namespace Pelmar::HexSphere {

using engine::Vec3;

namespace {

void need(std::span<const Vec3> points, size_t count, const char* what) {
  if (points.size() < count)
    throw std::out_of_range(fmt::format("{}: needs {} points, got {}", what, count, points.size()));
}

Vec3 intersect(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
  Vec3 p;
  CommonPelmar::TryGetIntersectPoint(a, b, c, d, p);  // a failure leaves the zero vector
  return p;
}

// CommonPelmar::TryGetIntersectPoint's very steps, inline for the per-vertex loop (the tests hold
// QuadMove to the common routine).
inline Vec3 intersectInline(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
  const Vec3 ab = b - a, ca = a - c, cd = d - c;
  const Vec3 s = glm::cross(ca, cd);
  if (std::abs(glm::dot(s, ab)) > 1e-6f) return Vec3(0);
  const Vec3 abXcd = glm::cross(ab, cd);
  if (glm::dot(abXcd, abXcd) <= 1e-6f) return Vec3(0);
  const Vec3 u = glm::cross(cd, ab);
  const float t = glm::dot(s, u) / glm::dot(u, u);
  return a + ab * t;
}

// engine::normalized, inline.
inline Vec3 direction(Vec3 v) {
  const float len = glm::length(v);
  return len > engine::kNormalizeEpsilon ? v / len : Vec3(0);
}

Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

// Vertices per job of WarpHexMesh.
constexpr size_t kWarpBlock = 512;

// A coordinate in double precision rounded to five decimals, halves to even: the sort key under
// which coordinates that differ only further down count as equal. Kept as the whole number of
// hundred-thousandths (dividing by 1e5 keeps distinct whole numbers distinct and in order), and
// rounded by adding and taking away 2^52, which rounds halves to even as nearbyint does.
double key(float c) {
  const double x = double(c) * 1e5;
  const double a = std::abs(x);
  if (!(a < 0x1p52)) return x;  // already whole (or not a number)
  return std::copysign((a + 0x1p52) - 0x1p52, x);
}

// The extreme vertices the stable sorts of the reading pick, found in one pass. A is the vertices
// ordered by z descending, then x ascending; B is A by x ascending, C is A by x descending (ties
// keep A's order, and A keeps the mesh's order).
struct Extremes {
  size_t aFirst = 0, aLast = 0, bFirst = 0, bLast = 0, cFirst = 0, cLast = 0;

  explicit Extremes(const std::vector<Vec3>& v) {
    if (v.empty()) throw std::invalid_argument("the mesh has no vertices");
    std::vector<double> kx(v.size()), kz(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      kx[i] = key(v[i].x);
      kz[i] = key(v[i].z);
    }
    // a before b in A (strictly).
    auto beforeA = [&](size_t a, size_t b) {
      if (kz[a] != kz[b]) return kz[a] > kz[b];
      if (kx[a] != kx[b]) return kx[a] < kx[b];
      return a < b;
    };
    // a before b in B: by x, then A's order.
    auto beforeB = [&](size_t a, size_t b) { return kx[a] != kx[b] ? kx[a] < kx[b] : beforeA(a, b); };
    for (size_t i = 1; i < v.size(); ++i) {
      if (beforeA(i, aFirst)) aFirst = i;
      if (beforeA(aLast, i)) aLast = i;
      if (beforeB(i, bFirst)) bFirst = i;
      if (beforeB(bLast, i)) bLast = i;
    }
    // C's first is the largest x, first in A among equals; C's last the smallest x, last in A.
    cFirst = bLast;
    cLast = bFirst;
    for (size_t i = 0; i < v.size(); ++i) {
      if (kx[i] == kx[bLast] && beforeA(i, cFirst)) cFirst = i;
      if (kx[i] == kx[bFirst] && beforeA(cLast, i)) cLast = i;
    }
  }
};

// Four vertices at a time: each lane of a Lanes value is one vertex's float, and every operation
// below is, lane by lane, the very IEEE operation the one-vertex code performs in the same order
// (glm's cross, dot as (x + y) + z, length as the square root of that), so each lane's result is
// that code's result bit for bit. Branches become selects: both sides are worked out and each
// lane keeps its own.
typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneMask __attribute__((vector_size(16)));  // all ones where true

struct Vec3x4 {
  Lanes x, y, z;
};

inline Lanes splat(float v) { return Lanes{v, v, v, v}; }
inline Vec3x4 splat(Vec3 v) { return {splat(v.x), splat(v.y), splat(v.z)}; }
inline Vec3x4 operator+(const Vec3x4& a, const Vec3x4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3x4 operator-(const Vec3x4& a, const Vec3x4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3x4 operator*(const Vec3x4& a, Lanes t) { return {a.x * t, a.y * t, a.z * t}; }
inline Vec3x4 cross(const Vec3x4& a, const Vec3x4& b) {
  return {a.y * b.z - b.y * a.z, a.z * b.x - b.z * a.x, a.x * b.y - b.x * a.y};
}
inline Lanes dot(const Vec3x4& a, const Vec3x4& b) {
  const Lanes x = a.x * b.x, y = a.y * b.y, z = a.z * b.z;
  return x + y + z;
}
inline Lanes sqrtLanes(Lanes v) {
  for (int i = 0; i < 4; ++i) v[i] = std::sqrt(v[i]);
  return v;
}
inline Lanes absLanes(Lanes v) { return Lanes(LaneMask(v) & LaneMask{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}); }
inline Lanes select(LaneMask m, Lanes yes, Lanes no) { return Lanes((LaneMask(yes) & m) | (LaneMask(no) & ~m)); }

inline Vec3x4 gather(const Vec3* points, const uint32_t index[4]) {
  const Vec3 a = points[index[0]], b = points[index[1]], c = points[index[2]], d = points[index[3]];
  return {Lanes{a.x, b.x, c.x, d.x}, Lanes{a.y, b.y, c.y, d.y}, Lanes{a.z, b.z, c.z, d.z}};
}

// intersectInline, four at a time.
inline Vec3x4 intersect4(const Vec3x4& a, const Vec3x4& b, const Vec3x4& c, const Vec3x4& d) {
  const Vec3x4 ab = b - a, ca = a - c, cd = d - c;
  const Vec3x4 s = cross(ca, cd);
  const LaneMask skew = absLanes(dot(s, ab)) > splat(1e-6f);
  const Vec3x4 abXcd = cross(ab, cd);
  const LaneMask parallel = dot(abXcd, abXcd) <= splat(1e-6f);
  const Vec3x4 u = cross(cd, ab);
  const Lanes t = dot(s, u) / dot(u, u);
  const Vec3x4 r = a + ab * t;
  const LaneMask none = skew | parallel;
  const Lanes zero = splat(0.0f);
  return {select(none, zero, r.x), select(none, zero, r.y), select(none, zero, r.z)};
}

// QuadMove for one pair of quads, with everything that does not depend on the moved point worked
// out once. The per-point steps are the very operations QuadMove performs, so the results match
// it bit for bit.
class QuadMap {
 public:
  QuadMap(std::span<const Vec3> o, std::span<const Vec3> n) {
    need(o, 4, "QuadMove (old quad)");
    need(n, 4, "QuadMove (new quad)");
    for (int i = 0; i < 4; ++i) {
      o_[i] = o[size_t(i)];
      n_[i] = n[size_t(i)];
    }
    p1_ = intersect(o_[0], o_[1], o_[3], o_[2]);
    hasP3_ = CommonPelmar::TryGetIntersectPoint(o_[0], o_[3], o_[1], o_[2], p3_);
    e_ = engine::normalized(o_[1] - o_[2]);
    len21_ = glm::length(o_[2] - o_[1]);
    len01_ = glm::length(o_[0] - o_[1]);
    edges_[0] = Edge(n_[1], n_[0]);
    edges_[1] = Edge(n_[1], n_[2]);
    edges_[2] = Edge(n_[2], n_[3]);
    edges_[3] = Edge(n_[0], n_[3]);
  }

  Vec3 move(Vec3 v) const {
    const Vec3 v0 = flat(v);
    const Vec3 p2 = intersectInline(v0, p1_, o_[2], o_[1]);
    const float t2 = glm::length(p2 - o_[1]) / len21_;
    const Vec3 p4 = hasP3_ ? intersectInline(v0, p3_, o_[0], o_[1]) : intersectInline(v0 + e_, v0, o_[0], o_[1]);
    const float t1 = glm::length(p4 - o_[1]) / len01_;
    const Vec3 r = intersectInline(edges_[0].at(t1), edges_[2].at(t1), edges_[1].at(t2), edges_[3].at(t2));
    return {r.x, v.y, r.z};
  }

  // move() of four points.
  Vec3x4 move(const Vec3x4& v) const {
    const Vec3x4 v0{v.x, splat(0.0f), v.z};
    const Vec3x4 o0 = splat(o_[0]), o1 = splat(o_[1]), o2 = splat(o_[2]);
    const Vec3x4 p2 = intersect4(v0, splat(p1_), o2, o1);
    const Lanes t2 = sqrtLanes(dot(p2 - o1, p2 - o1)) / splat(len21_);
    const Vec3x4 p4 = hasP3_ ? intersect4(v0, splat(p3_), o0, o1) : intersect4(v0 + splat(e_), v0, o0, o1);
    const Lanes t1 = sqrtLanes(dot(p4 - o1, p4 - o1)) / splat(len01_);
    const Vec3x4 r = intersect4(edges_[0].at(t1), edges_[2].at(t1), edges_[1].at(t2), edges_[3].at(t2));
    return {r.x, v.y, r.z};
  }

 private:
  // PelmarExtensions::GetBetweenPoint(start, end, t) with its length and direction kept.
  struct Edge {
    Edge() = default;
    Edge(Vec3 start, Vec3 end)
        : start(start), dir(engine::normalized(end - start)), distance(glm::length(end - start)) {}
    Vec3 at(float t) const { return distance <= engine::kNormalizeEpsilon ? start : start + dir * (distance * t); }
    Vec3x4 at(Lanes t) const {
      return distance <= engine::kNormalizeEpsilon ? splat(start) : splat(start) + splat(dir) * (splat(distance) * t);
    }
    Vec3 start{0}, dir{0};
    float distance = 0;
  };
  Vec3 o_[4], n_[4];
  Vec3 p1_{0}, p3_{0}, e_{0};
  bool hasP3_ = false;
  float len21_ = 0, len01_ = 0;
  Edge edges_[4];
};

}  // namespace

std::vector<Vec3> HexHelper::HexMoveToGround(std::span<const Vec3> points) {
  const Vec3 c = CommonPelmar::Centroid(points);
  std::vector<Vec3> out;
  out.reserve(points.size());
  for (Vec3 p : points) out.push_back(p - c);
  return out;
}

std::vector<Vec3> HexHelper::HexMoveToPlane(std::span<const Vec3> points) {
  const Vec3 c = CommonPelmar::Centroid(points);
  // A centroid at the origin has no direction: the rotation is then the identity.
  const glm::mat3 r = glm::mat3_cast(engine::fromToRotation(engine::normalized(c), engine::vec3::up));
  std::vector<Vec3> out;
  out.reserve(points.size());
  for (Vec3 p : points) out.push_back(flat(r * (p - c)));
  return out;
}

std::vector<Vec3> HexHelper::GetCubeFromHex(std::span<const Vec3> h) {
  need(h, 6, "GetCubeFromHex");
  auto mid = [](Vec3 a, Vec3 b) { return (a + b) / 2.0f; };
  return {mid(h[1], intersect(h[5], h[0], h[2], h[1])), mid(h[2], intersect(h[4], h[3], h[1], h[2])),
          mid(h[4], intersect(h[2], h[3], h[5], h[4])), mid(h[5], intersect(h[1], h[0], h[4], h[5]))};
}

std::vector<Vec3> HexHelper::GetHexFromMesh(const engine::Mesh& mesh) {
  const std::vector<Vec3>& v = mesh.vertices();
  const Extremes e(v);
  return {flat(v[e.aFirst]), flat(v[e.bFirst]), flat(v[e.cLast]),
          flat(v[e.aLast]),  flat(v[e.bLast]),  flat(v[e.cFirst])};
}

std::vector<Vec3> HexHelper::GetCubeFromMesh(const engine::Mesh& mesh) {
  const std::vector<Vec3>& v = mesh.vertices();
  const Extremes e(v);
  const float minX = v[e.bFirst].x, maxX = v[e.bLast].x, maxZ = v[e.aFirst].z, minZ = v[e.aLast].z;
  return {{minX, 0, maxZ}, {minX, 0, minZ}, {maxX, 0, minZ}, {maxX, 0, maxZ}};
}

std::vector<Vec3> HexHelperExtensions::GetCubeFromMesh(const engine::Mesh& mesh) {
  return HexHelper::GetCubeFromMesh(mesh);
}

std::tuple<std::vector<Vec3>, std::vector<Vec3>, Vec3> HexHelper::SplitHexToCube(std::span<const Vec3> h) {
  need(h, 6, "SplitHexToCube");
  return {{h[0], h[1], h[2], h[3]}, {h[3], h[4], h[5], h[0]}, h[0] - h[3]};
}

std::vector<Vec3> HexHelper::OrderHexPoints(std::span<const Vec3> hex, std::span<const Vec3> oldHex) {
  need(hex, 3, "OrderHexPoints");
  need(oldHex, 3, "OrderHexPoints (old hexagon)");
  auto winding = [](std::span<const Vec3> p) {
    return (p[1].x - p[0].x) * (p[2].z - p[1].z) - (p[1].z - p[0].z) * (p[2].x - p[1].x);
  };
  if (winding(hex) * winding(oldHex) <= 0) return std::vector<Vec3>(hex.rbegin(), hex.rend());
  const size_t k = size_t(ClosePoint(hex, oldHex[0]));
  std::vector<Vec3> out;
  out.reserve(hex.size());
  for (size_t i = 0; i < hex.size(); ++i) {
    const size_t from = (k + i) % 6;  // six, whatever the length
    if (from >= hex.size())
      throw std::out_of_range(fmt::format("OrderHexPoints: a rotation by six reads point {} of {}", from, hex.size()));
    out.push_back(hex[from]);
  }
  return out;
}

int HexHelper::ClosePoint(std::span<const Vec3> hex, Vec3 vertex) {
  float best = 10000;
  int index = 0;
  for (size_t i = 0; i < hex.size(); ++i) {
    const float d = glm::length(vertex - hex[i]);
    if (d <= best) {
      index = int(i);
      best = d;
    }
  }
  return index;
}

Vec3 HexHelper::QuadMove(Vec3 v, std::span<const Vec3> oCube, std::span<const Vec3> nCube) {
  return QuadMap(oCube, nCube).move(v);
}

void HexHelper::WarpHexMesh(engine::Mesh& mesh, std::span<const Vec3> newHexSort) {
  const std::vector<Vec3> old = GetHexFromMesh(mesh);
  const auto [oA, oB, diagonal] = SplitHexToCube(old);
  const auto [nA, nB, unused] = SplitHexToCube(newHexSort);
  (void)unused;
  const std::vector<Vec3>& vertices = mesh.vertices();
  const std::vector<Vec3>& normals = mesh.normals();
  if (normals.size() < vertices.size())
    throw std::out_of_range(
        fmt::format("WarpHexMesh: the mesh has {} normals for {} vertices", normals.size(), vertices.size()));
  const QuadMap first(oA, nA), second(oB, nB);
  std::vector<Vec3> movedVertices(vertices.size()), movedNormals(vertices.size());
  // Blocks of vertices run on the job system while the caller waits. In a block, the vertices of
  // each half of the hexagon go through that half's map four at a time (the last group filled up
  // with copies of its last vertex, written twice with the same value).
  struct WarpJob {
    const QuadMap *first, *second;
    const Vec3 *vertices, *normals;
    Vec3 *movedVertices, *movedNormals;
    Vec3 bottom, g;
    size_t count, block;
    void execute(int b) const {
      const size_t begin = size_t(b) * block, end = std::min(count, begin + block);
      uint32_t halves[2][kWarpBlock];
      size_t sizes[2] = {0, 0};
      for (size_t i = begin; i < end; ++i) {
        const Vec3 d = direction(vertices[i] - bottom);
        // Which side of the long diagonal: the cross product's y; on the diagonal itself, the first half.
        const int half = d.x * g.z - d.z * g.x > 0 ? 1 : 0;
        halves[half][sizes[half]++] = uint32_t(i);
      }
      for (int half = 0; half < 2; ++half) {
        const QuadMap& map = half ? *second : *first;
        const uint32_t* at = halves[half];
        for (size_t k = 0; k < sizes[half]; k += 4) {
          uint32_t index[4];
          for (size_t j = 0; j < 4; ++j) index[j] = at[std::min(k + j, sizes[half] - 1)];
          const Vec3x4 v = gather(vertices, index), n = gather(normals, index);
          const Vec3x4 p = map.move(v), q = p - map.move(v - n);
          for (int j = 0; j < 4; ++j) {
            movedVertices[index[j]] = Vec3(p.x[j], p.y[j], p.z[j]);
            movedNormals[index[j]] = Vec3(q.x[j], q.y[j], q.z[j]);
          }
        }
      }
    }
  };
  engine::scheduleParallelFor(
      WarpJob{&first, &second, vertices.data(), normals.data(), movedVertices.data(), movedNormals.data(), old[3],
              engine::normalized(diagonal), vertices.size(), kWarpBlock},
      int((vertices.size() + kWarpBlock - 1) / kWarpBlock), 1)
      .complete();
  mesh.setVertices(std::move(movedVertices));
  mesh.setNormals(std::move(movedNormals));
}

void HexHelper::DrawHex(std::span<const Vec3> hex) {
  if (hex.empty()) return;
  for (size_t i = 0; i + 1 < hex.size(); ++i) engine::Debug::drawLine(hex[i], hex[i + 1]);
  engine::Debug::drawLine(hex.back(), hex[0]);
}

}  // namespace Pelmar::HexSphere
