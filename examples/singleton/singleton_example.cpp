// Singleton bases: one turntable that every caller reaches through Turntable::Instance().
// A copy placed beside it refuses to live; after the instance is gone the next lookup makes a
// fresh one.
#include <fmt/format.h>

#include "examples/harness/harness.h"
#include "toolkit/foundation/singleton/singleton.h"

using namespace engine;

namespace {

class Turntable : public Pelmar::Singleton<Turntable> {
 public:
  float speed = 90;  // degrees per second

 protected:
  void onUpdate() override { transform()->rotate({0, speed * Time::deltaTime(), 0}); }
};

int refused = 0;
int created = 0;

// Puts the cube look on whatever object holds the instance (a created one starts bare).
void dress(Turntable* t) {
  if (t->component<MeshRenderer>()) return;
  ++created;
  t->transform()->setLocalScale(Vec3(2.5f));
  t->transform()->setPosition({0, 1.3f, 0});
  t->gameObject()->add<MeshFilter>()->setSharedMesh(examples::cubeMesh());
  t->gameObject()->add<MeshRenderer>()->setSharedMaterial(examples::litMaterial(Color::fromHex(0xFFB400)));
}

void addCopy() {
  // A second Turntable destroys its own object at its activation step.
  auto* copy = examples::spawn("Copy", examples::cubeMesh(), Color::fromHex(0xFF5A5F), {4, 1, 0});
  copy->add<Turntable>();
  ++refused;
}

}  // namespace

int main(int argc, char** argv) {
  examples::Example ex;
  ex.name = "singleton";
  ex.title = "Singleton bases";
  ex.about = "one turntable reached through Instance(); copies destroy themselves, a lost instance is remade";
  ex.controls = {{"click / C", "place a copy (it refuses to live)"},
                 {"K", "destroy the instance; the next lookup makes a new one"}};
  ex.build = [](examples::Context&) {
    examples::spawn("Floor", examples::cubeMesh(), Color::fromHex(0x3D5A80), {0, -0.25f, 0}, {14, 0.5f, 8});
    dress(Turntable::Instance());
    created = 0;
  };
  ex.update = [](examples::Context& ctx) {
    if (examples::pointerDown() || examples::keyDown('c')) addCopy();
    if (examples::keyDown('k')) destroy(Turntable::Instance()->gameObject());
    Turntable* t = Turntable::Instance();
    if (!t->isDestroyRequested()) dress(t);
    ctx.setStatus(
        fmt::format("instance <color=#FFD24A>{}</color> on \"{}\"   copies refused: {}   instances remade: {}",
                    t->instanceId(), t->gameObject()->name(), refused, created));
  };
  return examples::run(argc, argv, ex);
}
