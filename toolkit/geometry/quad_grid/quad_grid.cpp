#include "toolkit/geometry/quad_grid/quad_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "toolkit/foundation/extensions/extensions.h"
#include "toolkit/jobs/job_kernels/job_kernels.h"

using engine::GameObject;
using engine::Mat4;
using engine::Transform;
using engine::Vec2;
using engine::Vec3;
using engine::Vec4;

namespace Pelmar {

namespace {

bool same(const GridPoint& a, const GridPoint& b) { return a.handle() == b.handle(); }

Transform* live(const GridPoint& p) {
  Transform* t = p.get();
  if (!t) throw std::invalid_argument("WaveFunctionCollapse: a grid point is empty or was destroyed");
  return t;
}

Vec3 positionOf(const GridPoint& p) { return live(p)->position(); }

// r_n in double precision, ties to even (nearbyint in the default rounding mode).
double rounded2(float v) { return std::nearbyint(double(v) * 100.0) / 100.0; }

// Writes world positions as Transform::setPosition does, with the parent's inverse worked out
// once per parent instead of once per write (the same arithmetic, so the same local values).
class PositionWriter {
 public:
  void set(Transform* t, Vec3 world) {
    Transform* parent = t->parent();
    Vec3 local = world;
    if (parent) {
      if (parent != parent_) {
        parent_ = parent;
        inverse_ = parent->worldToLocalMatrix();
      }
      local = Vec3(inverse_ * Vec4(world, 1.0f));
    }
    if (local == t->localPosition()) return;  // nothing would change
    t->setLocalPosition(local);
    if (t->childCount() > 0) parent_ = nullptr;  // a moved parent needs its inverse again
  }

 private:
  Transform* parent_ = nullptr;
  Mat4 inverse_{1};
};

// Reads world positions as Transform::position() works them out (the parent's world matrix times
// the local position, with the operations of glm's matrix product in its order, so the same
// values), without the point's own matrix: a point moved since it was last read would otherwise
// rebuild that matrix (its rotation and scale, which the position does not depend on) first.
class PositionReader {
 public:
  Vec3 get(const Transform* t) {
    const Vec3 local = t->localPosition();
    const Transform* parent = t->parent();
    if (!parent) return local;
    if (parent != parent_) {
      parent_ = parent;
      world_ = parent->localToWorldMatrix();
    }
    return Vec3(world_[0] * local.x + world_[1] * local.y + world_[2] * local.z + world_[3] * 1.0f);
  }

 private:
  const Transform* parent_ = nullptr;
  Mat4 world_{1};
};

// The distinct points of a face in first-appearance order, into a reused buffer.
void pointsOf(const Face& cube, std::vector<GridPoint>& out) {
  out.clear();
  auto add = [&](const GridPoint& p) {
    for (const GridPoint& q : out)
      if (same(p, q)) return;
    out.push_back(p);
  };
  for (const Edge& e : cube) {
    add(e.first);
    add(e.second);
  }
}

Face joinInOrder(const GridPoint* points, size_t n) {
  Face face;
  face.reserve(n);
  for (size_t i = 0; i < n; ++i) face.push_back(Edge{points[i], points[(i + 1) % n]});
  return face;
}

// Stable insertion sort of a few indices.
template <class Less>
void stableSort(int* items, size_t n, Less less) {
  for (size_t i = 1; i < n; ++i) {
    const int v = items[i];
    size_t j = i;
    for (; j > 0 && less(v, items[j - 1]); --j) items[j] = items[j - 1];
    items[j] = v;
  }
}

// A short list on the stack (the face operations work on 4 to 8 points), on the heap beyond.
template <class T>
class Few {
 public:
  explicit Few(size_t n) : size_(n) {
    if (n > kInline) heap_.resize(n);
  }
  T* data() { return size_ > kInline || !heap_.empty() ? heap_.data() : inline_.data(); }
  size_t size() const { return size_; }
  T& operator[](size_t i) { return data()[i]; }
  void erase(size_t i) {
    std::copy(data() + i + 1, data() + size_, data() + i);
    --size_;
  }

 private:
  static constexpr size_t kInline = 8;
  std::array<T, kInline> inline_{};
  std::vector<T> heap_;
  size_t size_;
};

Face mergePointsToCube(const GridPoint* points, size_t n, PositionWriter& writer) {
  if (n < 4) throw std::out_of_range("MergePointsToCube needs at least 4 points (Index was out of range.)");
  Few<double> xKey(n), zKey(n);
  for (size_t i = 0; i < n; ++i) {
    Transform* t = live(points[i]);
    writer.set(t, PelmarExtensions::DecimalPlaces(t->position(), 3));
    const Vec3 snapped = t->position();  // as read back, like any later reader
    xKey[i] = rounded2(snapped.x);
    zKey[i] = rounded2(snapped.z);
  }
  Few<int> a(n), l(n);
  for (size_t i = 0; i < n; ++i) a[i] = int(i);
  stableSort(a.data(), n,
             [&](int p, int q) { return -zKey[p] < -zKey[q] || (-zKey[p] == -zKey[q] && xKey[p] < xKey[q]); });
  for (size_t i = 0; i < n; ++i) l[i] = a[i];
  stableSort(l.data(), n, [&](int p, int q) { return xKey[p] < xKey[q]; });
  auto removeFrom = [&](Few<int>& list, int which) {
    for (size_t i = 0; i < list.size(); ++i)
      if (same(points[list[i]], points[which])) {
        list.erase(i);
        return;
      }
  };
  const int q0 = a[0];
  removeFrom(a, q0);
  removeFrom(l, q0);
  const int q1 = l[0];
  removeFrom(a, q1);
  removeFrom(l, q1);
  stableSort(a.data(), a.size(),
             [&](int p, int q) { return zKey[p] < zKey[q] || (zKey[p] == zKey[q] && xKey[p] < xKey[q]); });
  const GridPoint corners[4] = {points[q0], points[q1], points[a[0]], points[a[1]]};
  return joinInOrder(corners, 4);
}

Face compareTrianglesObj(const Face& t1, const Face& t2, PositionWriter& writer) {
  std::array<GridPoint, 8> collected;
  size_t count = 0;
  auto add = [&](const GridPoint& p) {
    for (size_t i = 0; i < count; ++i)
      if (same(collected[i], p)) return;
    if (count == collected.size()) throw std::out_of_range("CompareTrianglesObj takes two triangles");
    collected[count++] = p;
  };
  for (const Edge& e : t1) {
    add(e.first);
    add(e.second);
    for (const Edge& f : t2) {
      add(f.first);
      add(f.second);
      if (WaveFunctionCollapse::SameEdgeObj(e, f)) break;
    }
  }
  return mergePointsToCube(collected.data(), count, writer);
}

// The ascending list of free triangle numbers 0 .. T - 1 of one band, with the k-th element found
// through a Fenwick tree of counts and neighbours through links: each step is O(log T) where a
// plain list would move O(T) numbers.
class FreeNumbers {
 public:
  explicit FreeNumbers(int total)
      : total_(total), count_(total), tree_(size_t(total) + 1), prev_(size_t(total)), next_(size_t(total)) {
    for (int i = 1; i <= total; ++i) tree_[size_t(i)] = i & -i;
    for (int i = 0; i < total; ++i) {
      prev_[size_t(i)] = i - 1;
      next_[size_t(i)] = i + 1 < total ? i + 1 : -1;
    }
    head_ = total > 0 ? 0 : -1;
    tail_ = total - 1;
    while ((topBit_ << 1) <= total) topBit_ <<= 1;
  }
  int count() const { return count_; }
  int head() const { return head_; }
  int tail() const { return tail_; }
  int next(int n) const { return next_[size_t(n)]; }
  int prev(int n) const { return prev_[size_t(n)]; }
  bool contains(int n) const { return present(n); }
  /// The number at position `rank` (0-based) of the ascending list.
  int at(int rank) const {
    int pos = 0, remaining = rank + 1;
    for (int step = topBit_; step > 0; step >>= 1)
      if (pos + step <= total_ && tree_[size_t(pos + step)] < remaining) {
        pos += step;
        remaining -= tree_[size_t(pos)];
      }
    return pos;
  }
  void remove(int n) {
    for (int i = n + 1; i <= total_; i += i & -i) --tree_[size_t(i)];
    const int p = prev_[size_t(n)], q = next_[size_t(n)];
    (p >= 0 ? next_[size_t(p)] : head_) = q;
    (q >= 0 ? prev_[size_t(q)] : tail_) = p;
    prev_[size_t(n)] = next_[size_t(n)] = kRemoved;
    --count_;
  }

 private:
  static constexpr int kRemoved = -2;
  bool present(int n) const { return n >= 0 && n < total_ && prev_[size_t(n)] != kRemoved; }
  int total_, count_;
  std::vector<int> tree_, prev_, next_;
  int head_ = -1, tail_ = -1, topBit_ = 1;
};

// Identity-keyed scratch data for the points of one call, indexed by the handle's table slot
// (dense: at most the number of live objects), with the generation telling stale slots apart.
// clear() forgets every entry at once, so one table can serve call after call.
template <class T>
class PointTable {
 public:
  void clear() { ++epoch_; }
  T* find(const GridPoint& p) {
    const engine::detail::Handle h = p.handle();
    if (h.index >= entries_.size()) return nullptr;
    Entry& e = entries_[h.index];
    return e.generation == h.generation && e.epoch == epoch_ ? &e.value : nullptr;
  }
  T& at(const GridPoint& p, const T& fresh) {
    const engine::detail::Handle h = p.handle();
    if (h.index >= entries_.size()) entries_.resize(std::max<size_t>(h.index + 1, entries_.size() * 2));
    Entry& e = entries_[h.index];
    if (e.generation != h.generation || e.epoch != epoch_) {
      e.generation = h.generation;
      e.epoch = epoch_;
      e.value = fresh;
    }
    return e.value;
  }

 private:
  struct Entry {
    uint32_t generation = 0;
    uint32_t epoch = 0;
    T value{};
  };
  std::vector<Entry> entries_;
  uint32_t epoch_ = 1;
};

// The points made by SplitCubeAndTriangles, bucketed on a grid over the x-z bounds of the faces,
// so the midpoint search looks at a few cells instead of every point made so far. Among the
// points within reach it returns the one a scan of the lists would meet first: the lowest
// (list, position in list). Bucket indices are clamped, so points outside the bounds still land
// in a border cell and are found.
class MidpointIndex {
 public:
  MidpointIndex(float minX, float minZ, float maxX, float maxZ, size_t expected) {
    // Cells about the size of the faces, at least large enough that the 0.02 reach spans a few.
    const float width = std::max(maxX - minX, 1e-3f), depth = std::max(maxZ - minZ, 1e-3f);
    const double cellsWanted = double(std::max<size_t>(expected, 16));
    cell_ = std::max(0.05f, float(std::sqrt(double(width) * double(depth) / cellsWanted)));
    minX_ = minX;
    minZ_ = minZ;
    columns_ = std::max(1, int(std::ceil(width / cell_)) + 1);
    rows_ = std::max(1, int(std::ceil(depth / cell_)) + 1);
    heads_.assign(size_t(columns_) * size_t(rows_), -1);
    // Snapping moves a point by at most half a unit of the third decimal (plus float rounding),
    // so the search reaches this much further than 0.02 and then measures exactly.
    reach_ = 0.02f + 0.01f + 1e-6f * std::max({std::abs(minX), std::abs(minZ), std::abs(maxX), std::abs(maxZ)});
  }

  void add(const GridPoint& point, Vec3 at, uint64_t order) {
    const size_t c = cellOf(at.x, at.z);
    entries_.push_back(Entry{point, order, heads_[c]});
    heads_[c] = int32_t(entries_.size() - 1);
  }

  /// The first point (in list order) whose current world position lies within 0.02 of m.
  const GridPoint* find(Vec3 m) const {
    if (!std::isfinite(m.x) || !std::isfinite(m.z)) return nullptr;
    const int c0 = column(m.x - reach_), c1 = column(m.x + reach_);
    const int r0 = row(m.z - reach_), r1 = row(m.z + reach_);
    const Entry* best = nullptr;
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c)
        for (int32_t i = heads_[size_t(r) * size_t(columns_) + size_t(c)]; i >= 0; i = entries_[size_t(i)].next) {
          const Entry& e = entries_[size_t(i)];
          if (best && best->order < e.order) continue;
          if (glm::length(positionOf(e.point) - m) <= 0.02f) best = &e;
        }
    return best ? &best->point : nullptr;
  }

 private:
  struct Entry {
    GridPoint point;
    uint64_t order;
    int32_t next;
  };
  int clampIndex(float v, int count) const {
    if (!(v >= 0)) return 0;  // below the bounds, or not a number
    return v >= float(count - 1) ? count - 1 : int(v);
  }
  int column(float x) const { return clampIndex((x - minX_) / cell_, columns_); }
  int row(float z) const { return clampIndex((z - minZ_) / cell_, rows_); }
  size_t cellOf(float x, float z) const { return size_t(row(z)) * size_t(columns_) + size_t(column(x)); }

  float cell_ = 1, minX_ = 0, minZ_ = 0, reach_ = 0.03f;
  int columns_ = 1, rows_ = 1;
  std::vector<int32_t> heads_;
  std::vector<Entry> entries_;
};

GridPoint newPoint(Transform* parent, Vec3 world, PositionWriter& writer) {
  Transform* t = GameObject::create("GameObject", parent)->transform();
  writer.set(t, world);
  return GridPoint(t);
}

}  // namespace

RingLists<Vec3> WaveFunctionCollapse::CountHexPoints(Vec3 start, int ring, Vec2 totalSize) {
  RingLists<Vec3> result{{start}};
  const float step = totalSize.x / 6;
  for (int i = 1; i <= ring - 1; ++i) {
    const float size = step * float(i);
    std::array<Vec3, 6> corners;
    for (int k = 0; k < 6; ++k) corners[size_t(k)] = PointyHexCorner::corner(start, size, k);
    std::vector<Vec3> positions;
    positions.reserve(size_t(6 * i));
    for (int j = 0; j < 6 * i; ++j) {
      const int k = j / i, e = j % i;
      if (e == 0)
        positions.push_back(corners[size_t(k)]);
      else
        positions.push_back(
            PelmarExtensions::GetBetweenPoint(corners[size_t(k)], corners[size_t((k + 1) % 6)], float(e) / float(i)));
    }
    result.push_back(std::move(positions));
  }
  return result;
}

RingLists<GridPoint> WaveFunctionCollapse::CreatePoints(const RingLists<Vec3>& allPoints, Transform* parent) {
  PositionWriter writer;
  RingLists<GridPoint> result;
  result.reserve(allPoints.size());
  for (const auto& ring : allPoints) {
    std::vector<GridPoint>& points = result.emplace_back();
    points.reserve(ring.size());
    for (Vec3 p : ring) points.push_back(newPoint(parent, PelmarExtensions::DecimalPlaces(p, 4), writer));
  }
  return result;
}

BandLists WaveFunctionCollapse::CreateTriangles(const RingLists<GridPoint>& allPointsObj) {
  BandLists result;
  if (allPointsObj.size() < 2) return result;
  auto triangle = [](const GridPoint& p1, const GridPoint& p2, const GridPoint& p3) {
    return Face{Edge{p1, p2}, Edge{p2, p3}, Edge{p3, p1}};
  };
  for (size_t i = 1; i < allPointsObj.size(); ++i) {
    const std::vector<GridPoint>& outer = allPointsObj[i];
    const std::vector<GridPoint>& inner = allPointsObj[i - 1];
    if (inner.empty()) throw std::invalid_argument("CreateTriangles: ring " + std::to_string(i - 1) + " is empty");
    std::vector<Face>& band = result.emplace_back();
    band.reserve(outer.size() * 2);
    const size_t side = inner.size() / 6;
    size_t a = size_t(-1), count = 0;
    for (size_t idx = 0; idx < outer.size(); ++idx) {
      const size_t next = idx + 1 == outer.size() ? 0 : idx + 1;
      if (idx % i == 0) {
        a = a + 1 >= inner.size() ? 0 : a + 1;
        band.push_back(triangle(inner.at(side * a), outer[idx], outer[next]));
        count = 0;
      } else {
        size_t j = count + a * side;
        if (j >= inner.size()) j = 0;
        const size_t j2 = j + 1 >= inner.size() ? 0 : j + 1;
        band.push_back(triangle(outer[idx], inner[j], inner[j2]));
        band.push_back(triangle(inner[j2], outer[idx], outer[next]));
        ++count;
      }
    }
  }
  return result;
}

BandLists WaveFunctionCollapse::MergeRandomTrianglesToCubes(const BandLists& allTrianglesObj) {
  PositionWriter writer;
  BandLists result;
  result.reserve(allTrianglesObj.size());
  for (const std::vector<Face>& tri : allTrianglesObj) {
    std::vector<Face>& faces = result.emplace_back();
    const int total = int(tri.size());
    if (total < 2) continue;
    faces.reserve(tri.size() / 2 + 2);
    FreeNumbers free(total);
    auto merge = [&](int idx, int m) {
      free.remove(m);
      faces.push_back(compareTrianglesObj(tri[size_t(idx)], tri[size_t(m)], writer));
      free.remove(idx);
    };
    for (int pass = 0; pass < total - 1 && free.count() > 0; ++pass) {
      // A random element of the free list, drawn as PelmarExtensions::Rand(free, 0) draws it.
      const int c = engine::Random::range(0, free.count());
      const int idx = free.at(c);
      if (c == 0) {
        const int m = free.next(idx);
        if (m >= 0 && m - idx == 1) merge(idx, m);
      } else if (engine::Random::value() > 0.5f) {
        const int m = free.next(idx);
        if (m >= 0 && m - idx == 1) merge(idx, m);
      } else {
        const int m = free.prev(idx);
        if (idx - m == 1) merge(idx, m);
      }
    }
    // Backward sweep over what is left: neighbours still free pair up from the end.
    for (int p = free.tail(); p >= 0 && free.prev(p) >= 0;) {
      const int before = free.prev(p);
      if (p - before == 1) {
        const int further = free.prev(before);
        faces.push_back(compareTrianglesObj(tri[size_t(p)], tri[size_t(before)], writer));
        free.remove(p);
        free.remove(before);
        p = further;
      } else {
        p = before;
      }
    }
    if (free.contains(0) && free.contains(total - 1)) {
      faces.push_back(compareTrianglesObj(tri[0], tri[size_t(total - 1)], writer));
      free.remove(0);
      free.remove(total - 1);
      engine::log::info("头尾相连, 缺少一个点");
    }
    engine::log::info("Triangles not compare {0}", free.count());
    for (int n = free.head(); n >= 0; n = free.next(n)) faces.push_back(tri[size_t(n)]);
  }
  return result;
}

Face WaveFunctionCollapse::CompareTrianglesObj(const Face& t1, const Face& t2) {
  PositionWriter writer;
  return compareTrianglesObj(t1, t2, writer);
}

Face WaveFunctionCollapse::MergePointsToCube(const std::vector<GridPoint>& points) {
  PositionWriter writer;
  return mergePointsToCube(points.data(), points.size(), writer);
}

Face WaveFunctionCollapse::ComparePointsToCube(const std::vector<GridPoint>& points) {
  return joinInOrder(points.data(), points.size());
}

bool WaveFunctionCollapse::SameEdgeObj(const Edge& a, const Edge& b) {
  return (same(a.first, b.first) && same(a.second, b.second)) || (same(a.first, b.second) && same(a.second, b.first));
}

std::vector<GridPoint> WaveFunctionCollapse::GetPointInFace(const Face& cube) {
  std::vector<GridPoint> out;
  pointsOf(cube, out);
  return out;
}

Vec3 WaveFunctionCollapse::Centroid(const Face& cube) {
  std::vector<GridPoint> points;
  pointsOf(cube, points);
  if (points.empty()) throw std::invalid_argument("Centroid of a face without points");
  float x = 0, z = 0;
  for (const GridPoint& p : points) {
    const Vec3 v = positionOf(p);
    x += v.x;
    z += v.z;
  }
  return {x / float(points.size()), 0, z / float(points.size())};
}

std::vector<std::vector<Face>> WaveFunctionCollapse::SplitCubeAndTriangles(
    const BandLists& allCubesObj, const RingLists<GridPoint>& allPointsObj, Transform* parent,
    std::vector<std::vector<GridPoint>>& allPointsObjOver) {
  if (allPointsObj.size() < allCubesObj.size())
    throw std::out_of_range("SplitCubeAndTriangles: fewer rings than bands (Index was out of range.)");
  std::vector<std::vector<Face>> result;
  allPointsObjOver.clear();

  // Bounds of every face point, for the midpoint buckets (centres and midpoints lie inside).
  float minX = std::numeric_limits<float>::max(), minZ = minX, maxX = -minX, maxZ = -minX;
  size_t edges = 0;
  for (const auto& band : allCubesObj)
    for (const Face& face : band) {
      edges += face.size();
      for (const Edge& e : face)
        for (const GridPoint* p : {&e.first, &e.second}) {
          const Vec3 v = positionOf(*p);
          if (!std::isfinite(v.x) || !std::isfinite(v.z)) continue;
          minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
          minZ = std::min(minZ, v.z), maxZ = std::max(maxZ, v.z);
        }
    }
  if (minX > maxX) minX = maxX = minZ = maxZ = 0;
  MidpointIndex made(minX, minZ, maxX, maxZ, edges);
  PointTable<int> innerRing;  // band + 1 of the ring a point was last marked in
  PositionWriter writer;
  std::vector<GridPoint> pts;

  for (size_t b = 0; b < allCubesObj.size(); ++b) {
    const std::vector<GridPoint>& inner = allPointsObj.at(b);
    const int mark = int(b) + 1;
    for (const GridPoint& p : inner) innerRing.at(p, 0) = mark;
    auto onInner = [&](const GridPoint& p) {
      const int* m = innerRing.find(p);
      return m && *m == mark;
    };

    result.emplace_back();
    result.emplace_back();
    allPointsObjOver.emplace_back();
    allPointsObjOver.emplace_back();
    const size_t firstList = allPointsObjOver.size() - 2, secondList = firstList + 1;
    auto addTo = [&](size_t list, const GridPoint& p, Vec3 at) {
      std::vector<GridPoint>& points = allPointsObjOver[list];
      made.add(p, at, uint64_t(list) << 32 | uint64_t(points.size()));
      points.push_back(p);
    };

    for (const Face& face : allCubesObj[b]) {
      const size_t n = face.size();
      pts.clear();
      const Vec3 centre = Centroid(face);
      const GridPoint c = newPoint(parent, centre, writer);
      addTo(firstList, c, centre);
      pts.push_back(c);
      for (const Edge& e : face) {
        const Vec3 m = (positionOf(e.first) + positionOf(e.second)) / 2.0f;
        if (const GridPoint* found = made.find(m)) {
          pts.push_back(*found);
          continue;
        }
        const GridPoint mid = newPoint(parent, m, writer);
        addTo(onInner(e.first) || onInner(e.second) ? firstList : secondList, mid, m);
        pts.push_back(mid);
      }
      for (size_t i = 0; i < n; ++i) {
        const Edge& e = face[i];
        const GridPoint& corner = i >= 1 && same(e.first, face[i - 1].first) ? e.second : e.first;
        const GridPoint quad[4] = {corner, pts[i + 1], pts[0], pts[i == 0 ? n : i]};
        Face q = mergePointsToCube(quad, 4, writer);
        const bool touching = std::any_of(q.begin(), q.end(), [&](const Edge& qe) { return onInner(qe.first); });
        result[touching ? result.size() - 2 : result.size() - 1].push_back(std::move(q));
      }
    }
  }
  engine::log::info("Total ring: {0}", result.size());
  return result;
}

void WaveFunctionCollapse::RelaxFace(const std::vector<std::vector<Face>>& cubes,
                                     const std::vector<std::vector<Vec3>>& faceCentroid,
                                     const RingLists<GridPoint>& outPoints,
                                     const std::vector<std::vector<GridPoint>>& splitPoints, float speed) {
  // Each distinct point gets a slot: its object, its running world position, whether it is fixed.
  struct Slot {
    GridPoint point;
    Transform* transform = nullptr;
    Vec3 position{0};
    bool fixed = false;
    bool moved = false;
  };
  struct Pull {
    uint32_t slot;
    Vec2 force;
  };
  // Scratch kept from call to call, so a pass allocates nothing once warm. The slots of the last
  // call stay for the next one when it is given the same faces: the same points edge by edge
  // (handles are never reused, so the same handles are the same objects).
  struct Scratch {
    std::vector<Slot> slots;
    PointTable<uint32_t> slotOf;                // slot + 1; 0 = none yet
    std::vector<Pull> pulls;                    // per face, per point, in order
    std::vector<uint8_t> perFace;               // how many points each face has
    std::vector<engine::detail::Handle> faces;  // every face's edge ends in order, for the check
    std::vector<uint32_t> edges;                // how many edges each face has
    bool kept = false;                          // the above describe the last call's faces
  };
  static thread_local Scratch scratch;
  std::vector<Slot>& slots = scratch.slots;
  PointTable<uint32_t>& slotOf = scratch.slotOf;
  std::vector<Pull>& pulls = scratch.pulls;
  std::vector<uint8_t>& perFace = scratch.perFace;

  for (size_t b = 0; b < cubes.size(); ++b) {
    const std::vector<Vec3>& centres = faceCentroid.at(b);
    if (centres.size() < cubes[b].size()) (void)centres.at(cubes[b].size() - 1);  // the index error, up front
  }
  // The faces of the last call again? One streaming read of their edges instead of a table
  // lookup for every point of every face.
  bool again = scratch.kept;
  if (again) {
    size_t at = 0, face = 0;
    for (size_t b = 0; b < cubes.size() && again; ++b)
      for (const Face& f : cubes[b]) {
        if (face >= scratch.edges.size() || scratch.edges[face++] != f.size() ||
            at + 2 * f.size() > scratch.faces.size()) {
          again = false;
          break;
        }
        for (const Edge& e : f) {
          again &= scratch.faces[at] == e.first.handle() && scratch.faces[at + 1] == e.second.handle();
          at += 2;
        }
        if (!again) break;
      }
    again = again && face == scratch.edges.size() && at == scratch.faces.size();
  }

  // 1. Forces, all from the positions before anything moves. First the faces' distinct points
  // by identity alone, then every point's position in one sweep (independent reads the memory
  // system can overlap), then the forces from those positions.
  if (again) {
    for (Slot& s : slots) s.fixed = s.moved = false;
  } else {
    scratch.kept = false;
    slots.clear();
    slotOf.clear();
    pulls.clear();
    perFace.clear();
    scratch.faces.clear();
    scratch.edges.clear();
    for (size_t b = 0; b < cubes.size(); ++b)
      for (const Face& face : cubes[b]) {
        std::array<const GridPoint*, 4> distinct;
        size_t n = 0;
        for (const Edge& e : face)
          for (const GridPoint* p : {&e.first, &e.second}) {
            scratch.faces.push_back(p->handle());
            bool seen = false;
            for (size_t i = 0; i < n && !seen; ++i) seen = same(*distinct[i], *p);
            if (seen) continue;
            if (n == 4) throw std::out_of_range("RelaxFace: a face has more than 4 points (Index was out of range.)");
            distinct[n++] = p;
          }
        scratch.edges.push_back(uint32_t(face.size()));
        for (size_t i = 0; i < n; ++i) {
          uint32_t& s = slotOf.at(*distinct[i], 0);
          if (s == 0) {
            Slot& slot = slots.emplace_back();
            slot.point = *distinct[i];
            s = uint32_t(slots.size());
          }
          pulls.push_back(Pull{s - 1, Vec2(0)});
        }
        perFace.push_back(uint8_t(n));
      }
    scratch.kept = true;
  }
  for (Slot& s : slots) s.transform = live(s.point);
  PositionReader reader;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (i + 8 < slots.size()) __builtin_prefetch(slots[i + 8].transform);
    slots[i].position = reader.get(slots[i].transform);
  }
  size_t face = 0, pull = 0;
  for (size_t b = 0; b < cubes.size(); ++b)
    for (size_t k = 0; k < cubes[b].size(); ++k, ++face) {
      const Vec3 c = faceCentroid[b][k];
      const size_t n = perFace[face];
      std::array<Vec3, 4> p;
      for (size_t i = 0; i < n; ++i) p[i] = slots[pulls[pull + i].slot].position;
      float A = 0, B = 0;
      for (size_t i = 0; i < n; ++i) {
        const float dx = p[i].x - c.x, dz = p[i].z - c.z;
        const float a2 = B + dz, b2 = -(A + dx);
        A = a2;
        B = b2;
      }
      A = A * 0.25f;
      B = B * 0.25f;
      for (size_t j = 0; j < n; ++j) {
        Vec2 f(0);
        f.x += c.x + B - p[j].x;
        f.y += c.z - A - p[j].z;
        pulls[pull + j].force = f;
        const float a2 = B, b2 = -A;
        A = a2;
        B = b2;
      }
      pull += n;
    }

  // 2. Apply, outline fixed; a shared point adds up the steps of every face it belongs to.
  if (outPoints.empty() || splitPoints.empty())
    throw std::out_of_range("RelaxFace needs the ring lists and the split point lists (Index was out of range.)");
  for (const auto* list : {&outPoints.back(), &splitPoints.back()})
    for (const GridPoint& p : *list)
      if (const uint32_t* s = slotOf.find(p); s && *s) slots[*s - 1].fixed = true;
  for (const Pull& pull : pulls) {
    Slot& s = slots[pull.slot];
    if (s.fixed) continue;
    s.position = Vec3(s.position.x + pull.force.x * speed, s.position.y, s.position.z + pull.force.y * speed);
    s.moved = true;
  }
  PositionWriter writer;
  for (Slot& s : slots)
    if (s.moved) writer.set(s.transform, s.position);
}

}  // namespace Pelmar

WfcCell::WfcCell(int count) {
  if (count < 0) throw std::invalid_argument("WfcCell: a negative tile count");
  tileIDs.resize(size_t(count));
  for (int i = 0; i < count; ++i) tileIDs[size_t(i)] = i;
}
