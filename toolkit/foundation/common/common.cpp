/*
 * Backs the toolkit's static helpers with a few shared caches and thin calls into the engine. The
 * camera, the wait objects and the last UI hits sit in static members, so all callers see the same
 * ones. File listing collects and sorts paths first, then filters them through two local
 * functions, one refusing patterns and one matching names. A random navigation point is a fresh
 * triangulation handed to the sampler, and both module lookups share one fallback.
 */
#include "toolkit/foundation/common/common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"

using namespace engine;

Ref<engine::Camera> CommonPelmar::_mainCamera;
std::unordered_map<float, std::unique_ptr<WaitForSeconds>> CommonPelmar::waitDictionary;
ui::PointerEvent CommonPelmar::_eventDataCurrentPosition;
std::vector<ui::Graphic*> CommonPelmar::_results;
float CommonPelmar::invokeValue = 0;

engine::Camera* CommonPelmar::Camera() {
  if (!_mainCamera) _mainCamera = engine::Camera::main();
  return _mainCamera.get();
}

WaitForSeconds* CommonPelmar::GetWait(float time) {
  // The subscript inserts an empty slot for a new duration and the next line fills it. Keys
  // compare as exact floats, so 0.5 and 0.5001 get separate objects.
  auto& slot = waitDictionary[time];
  if (!slot) slot = std::make_unique<WaitForSeconds>(time);
  return slot.get();
}

bool CommonPelmar::IsOverUi() {
  // The event system is made on first use; a scene that never made one has no UI to be over.
  if (!Runtime::exists()) return false;
  auto* events = Runtime::current().findService<ui::EventSystem>();
  if (!events) return false;
  _eventDataCurrentPosition = ui::PointerEvent{};
  _eventDataCurrentPosition.position = input::pointerPosition();
  _results = events->raycastAll(_eventDataCurrentPosition.position);
  return !_results.empty();
}

namespace {

// Wildcard match of a whole file name: '*' any run of characters, '?' exactly one.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
  // star remembers the latest '*' in the pattern, and resume the name index where the run it
  // swallows currently ends.
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the latest star swallows one more character and the rest is retried. For
      // "*.txt" against "a.b.txt", resume climbs from 0 to 3 before ".txt" fits.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// A pattern names files inside the folder only: no separators, no parent steps.
bool safePattern(std::string_view pattern) {
  return !pattern.empty() && pattern.find('/') == std::string_view::npos &&
         pattern.find('\\') == std::string_view::npos && pattern.find("..") == std::string_view::npos;
}

}  // namespace

std::vector<std::string> CommonPelmar::GetFiles(const std::string& sourceFolder, const std::string& filters,
                                                SearchOption searchOption) {
  namespace fs = std::filesystem;
  // Listed once up front, so a missing folder throws before anything is returned.
  std::vector<fs::path> files;
  auto take = [&](const fs::directory_entry& e) {
    std::error_code ec;
    // is_regular_file follows links, so the symlink test is what keeps linked files out. The error
    // code makes an unreadable entry a skip instead of a throw.
    if (e.is_regular_file(ec) && !e.is_symlink(ec)) files.push_back(e.path());
  };
  if (searchOption == SearchOption::AllDirectories) {
    for (const auto& e : fs::recursive_directory_iterator(sourceFolder)) take(e);
  } else {
    for (const auto& e : fs::directory_iterator(sourceFolder)) take(e);
  }
  // Directory iteration order is unspecified; sorting gives callers a repeatable list.
  std::sort(files.begin(), files.end());

  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t bar = filters.find('|', start);
    // For "*.png|*.jpg" the first part is 5 characters long and the next starts at 6. The last
    // part runs to the end, and an empty part between two bars is dropped by safePattern.
    const std::string_view part =
        std::string_view(filters).substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (safePattern(part))
      for (const fs::path& f : files)
        if (wildcardMatch(part, f.filename().string())) out.push_back(f.string());
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

// std::clamp needs its low bound no greater than its high one, so maxWide must not be negative.
// With maxWide 1, an x of 0.8 gives 0.5.
float CommonPelmar::MaxWide(float x, float maxWide) { return std::clamp(x, -maxWide / 2, maxWide / 2); }

Vec3 CommonPelmar::RandomNavMeshPosition() {
  const NavMeshTriangulation mesh = NavMesh::calculateTriangulation();
  return RandomTriangulationPosition(mesh.vertices, mesh.indices);
}

Vec3 CommonPelmar::RandomTriangulationPosition(std::span<const Vec3> vertices, std::span<const int> indices) {
  if (indices.size() < 3) return vec3::zero;
  const int s = Random::range(0, int(indices.size()) - 3);
  auto vertex = [&](size_t entry) -> Vec3 {
    const int i = indices[entry];
    if (i < 0 || size_t(i) >= vertices.size()) throw std::out_of_range("navigation mesh index past its vertices");
    return vertices[size_t(i)];
  };
  const Vec3 p = vertex(size_t(s)), q = vertex(size_t(s) + 1), r = vertex(size_t(s) + 2);
  const float u = Random::value();
  const float v = Random::value();
  // The weights are (1-u)(1-v) for p, u(1-v) for q and v for r. They sum to 1, so the point stays
  // within the triangle p, q, r.
  return glm::mix(glm::mix(p, q, u), r, v);
}

tween::Tween CommonPelmar::Invoke(float duration, std::function<void()> callback) {
  // The tween's callback slot is small: the callback travels behind a shared pointer.
  auto call = std::make_shared<std::function<void()>>(std::move(callback));
  // The tween serves only as a timer: concurrent calls all write invokeValue, and nothing reads
  // it. An empty callback is tested for because calling one would throw.
  return tween::value([] { return 0.0f; }, [](float v) { invokeValue = v; }, 1.0f, duration).onFinished([call] {
    if (*call) (*call)();
  });
}

Transform* CommonPelmar::RaycastBetween(uint32_t layer, Vec3 begin, Vec3 end, std::optional<Vec3>& hitPosition) {
  // Cleared first, so a miss can't leave the caller holding the point of an earlier ray.
  hitPosition.reset();
  const Vec3 direction = normalized(end - begin);
  const float distance = glm::length(begin - end);
  auto hit = physics::raycast(begin, direction, distance, layer);
  if (!hit) return nullptr;
  hitPosition = hit->point;
  return hit->transform();
}

Transform* CommonPelmar::Raycast(uint32_t layer, Vec3 begin, Vec3 direction, float distance,
                                 std::optional<Vec3>& hitPosition) {
  hitPosition.reset();
  auto hit = physics::raycast(begin, direction, distance, layer);
  if (!hit) return nullptr;
  hitPosition = hit->point;
  return hit->transform();
}

Vec3 CommonPelmar::Centroid(std::span<const Vec3> points) {
  Vec3 sum(0);
  for (const Vec3& p : points) sum += p;
  return sum / float(points.size());
}

bool CommonPelmar::TryGetIntersectPoint(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3& intersectPos) {
  intersectPos = vec3::zero;
  const Vec3 ab = b - a, ca = a - c, cd = d - c;
  const Vec3 s = glm::cross(ca, cd);
  if (std::abs(glm::dot(s, ab)) > 1e-6f) return false;  // not in one plane
  const Vec3 abXcd = glm::cross(ab, cd);
  if (glm::dot(abXcd, abXcd) <= 1e-6f) return false;  // parallel
  const Vec3 u = glm::cross(cd, ab);
  // Solves a + ab * t on line c-d by crossing out cd. For a=(0,0,0), b=(2,0,0), c=(1,-1,0),
  // d=(1,1,0), s is (0,0,-2) and u is (0,0,-4), so t is 8/16 and the point (1,0,0).
  const float t = glm::dot(s, u) / glm::dot(u, u);
  intersectPos = a + ab * t;
  return true;
}

Vec3 CommonPelmar::FindNearestPointOnLine(Vec3 start, Vec3 end, Vec3 point) {
  const Vec3 dir = normalized(start - end);
  // dir points from end to start, but its sign cancels as it is used twice. For start (0,0,0), end
  // (10,0,0) and point (3,4,0), the dot is -3 and the result (3,0,0).
  return start + dir * glm::dot(point - start, dir);
}

Vec3 CommonPelmar::GetNormal(std::span<const Vec3> points) {
  if (points.size() < 3) throw std::out_of_range("GetNormal needs three points");
  // The order of the points sets the side: (0,0,0), (1,0,0), (0,1,0) give (0,0,1), and swapping
  // the last two flips it.
  return normalized(glm::cross(points[0] - points[1], points[0] - points[2]));
}

std::vector<const types::ClassInfo*> CommonPelmar::GetTypes(std::string_view typeName, std::string_view name) {
  return types::find(typeName, name);
}

namespace {
Module loadOrMain(std::string_view name) {
  if (types::hasModule(name)) return Module{std::string(name)};
  std::printf("Could not load module '%.*s'; using the main module '%.*s'\n", int(name.size()), name.data(),
              int(types::kMainModule.size()), types::kMainModule.data());
  return Module{std::string(types::kMainModule)};
}
}  // namespace

Module CommonPelmar::LoadCheck() { return loadOrMain("com.pelmar"); }
Module CommonPelmar::LoadTools() { return loadOrMain("com.pelmar.tools"); }
