// The hierarchy document loader on any text: a refused document builds nothing, a loaded one
// stores itself as text that loads again without issues and stores the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/serialize/serialize.h"

namespace fuzzdoc {
enum class Kind { Small, Large };
CRANKSET_REGISTER_ENUM(Kind, Small, Large);
struct Part {
  engine::Vec3 at{0};
  std::vector<std::string> tags;
  CRANKSET_STORED(at, tags);
};
class Probe : public engine::Component {
 public:
  int count = 0;
  uint8_t byte = 0;
  float speed = 0;
  double exact = 0;
  bool on = false;
  std::string label;
  Kind kind = Kind::Small;
  engine::Quat turn{1, 0, 0, 0};
  engine::Color tint;
  std::vector<Part> parts;
  std::map<std::string, float> weights;
  std::map<int, Part> byId;
  engine::Ref<engine::Transform> target;
  engine::Ref<Probe> other;
  CRANKSET_STORED(count, byte, speed, exact, on, label, kind, turn, tint, parts, weights, byId, target, other);
};
CRANKSET_STORED_COMPONENT(Probe);
}  // namespace fuzzdoc

// Equal documents, but for object rotations: the transform normalises each quaternion it is
// given, and normalising again may move the last bit.
static bool sameButRotations(engine::serialize::Json a, engine::serialize::Json b) {
  std::vector<engine::serialize::Json*> stack{&a["root"], &b["root"]};
  while (!stack.empty()) {
    engine::serialize::Json* node = stack.back();
    stack.pop_back();
    node->erase("rotation");
    for (auto& child : (*node)["children"]) stack.push_back(&child);
  }
  return a == b;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (engine::log::setStderrEnabled(false), true);
  (void)quiet;
  namespace ser = engine::serialize;
  engine::Runtime rt;
  const size_t before = rt.objectCount();
  ser::LoadResult first = ser::load(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!first) {
    if (first.error().empty() || rt.objectCount() != before) std::abort();
    return 0;
  }
  const ser::Json once = ser::save(first->root);
  ser::LoadResult second = ser::load(ser::saveText(first->root));
  if (!second || !second->issues.empty()) std::abort();
  if (!sameButRotations(ser::save(second->root), once)) std::abort();
  return 0;
}
