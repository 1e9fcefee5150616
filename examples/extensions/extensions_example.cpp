// Collection, transform and text extensions on a row of ten towers: seeded shuffles, random
// picks (with and without the last pick), a search by name in the hierarchy, random turns, colour
// tags in the status line and a once-a-second timer task.
#include <fmt/format.h>

#include "engine/tween/tween.h"
#include "examples/harness/harness.h"
#include "toolkit/foundation/collections/collections.h"
#include "toolkit/foundation/extensions/extensions.h"

using namespace engine;
using namespace Pelmar;
using namespace Pelmar::PelmarExtensions;
using Pelmar::PelmarStringExtensions::AddColorTo;
using Pelmar::PelmarStringExtensions::FormatMinutes;

namespace {

// Towers, slots and kPalette entries share this count; kPalette is indexed by tower number, so
// every tower needs a colour there.
constexpr int kCount = 10;
constexpr float kSpacing = 1.4f;

const Color kPalette[kCount] = {Color::fromHex(0xFF5A5F), Color::fromHex(0xFFB400), Color::fromHex(0x00A699),
                                Color::fromHex(0x3D7BF7), Color::fromHex(0xB05BE0), Color::fromHex(0xFF8A3D),
                                Color::fromHex(0x2EC4B6), Color::fromHex(0xF25F9C), Color::fromHex(0x9BC53D),
                                Color::fromHex(0xE8E8E8)};

// State::order stays a permutation of 0 to 9, and picked is a tower index, not a slot, so a raised
// tower stays raised when the row is shuffled.
struct State {
  Transform* row = nullptr;
  std::vector<int> order;  // tower index in each slot
  int seed = kShuffleSeed;
  int picked = -1;
  int seconds = 0;
  CancellationTokenSource ticker;
  std::string status;
} s;

// Centres the row on x = 0: slot 0 lies at (0 - 4.5) * 1.4 = -6.3 and slot 9 at 6.3.
Vec3 slot(int i, float y) { return {(float(i) - (kCount - 1) / 2.0f) * kSpacing, y, 1.5f}; }
// Relies on the row's children keeping their spawn order; a shuffle changes s.order and positions,
// not the hierarchy.
Transform* tower(int index) { return s.row->child(size_t(index)); }
float height(int index) { return 0.8f + 0.3f * float(index); }

void place(bool animate) {
  for (int i = 0; i < kCount; ++i) {
    const int t = s.order[size_t(i)];
    // Half the height puts the tower's foot at y = 0. Tower 3 is 1.7 high, so its centre is at
    // 0.85, or 1.65 while picked.
    const Vec3 to = slot(i, height(t) / 2 + (t == s.picked ? 0.8f : 0));
    if (animate)
      tween::position(tower(t), to, 0.45f);
    else
      tower(t)->setPosition(to);
  }
}

// Placing the whole row also lowers the tower that was picked before.
void pick(int index) {
  s.picked = index;
  place(true);
}

// The result depends on the present order as well as the seed, so the same seed repeats a row only
// from the same starting order.
void shuffle() {
  ++s.seed;
  s.order = Shuffle(s.order, s.seed);  // the list form: a new list, seeded
  place(true);
}

}  // namespace

int main(int argc, char** argv) {
  examples::Example ex;
  ex.name = "extensions";
  ex.title = "Collection, transform and text extensions";
  ex.about = "seeded shuffles, random picks, search by name, random turns, colour tags and a timer task";
  ex.controls = {{"S", "shuffle the row (next seed)"},
                 {"click / R", "pick a random tower"},
                 {"W", "pick again, never the same one"},
                 {"F", "find \"Tower 7\" by name"},
                 {"T", "turn every tower by a random angle"}};
  ex.build = [](examples::Context&) {
    examples::spawn("Floor", examples::cubeMesh(), Color::fromHex(0x3D5A80), {0, -0.25f, 1.5f}, {16, 0.5f, 6});
    // A fresh state empties the order, which the loop below fills by appending.
    s = State{};
    s.row = GameObject::create("Row")->transform();
    for (int i = 0; i < kCount; ++i) {
      examples::spawn(fmt::format("Tower {}", i), examples::cubeMesh(), kPalette[i], slot(i, height(i) / 2),
                      {0.9f, height(i), 0.9f}, s.row);
      s.order.push_back(i);
    }
    // Start shuffled, with a pick raised, so the first picture shows both.
    s.order = Shuffle(s.order, s.seed);
    s.picked = RandToEnd(s.order, kCount);
    place(false);
    Callback(s.ticker, 1.0f, [] { ++s.seconds; });
  };
  ex.update = [](examples::Context& ctx) {
    if (examples::keyDown('s')) shuffle();
    if (examples::pointerDown() || examples::keyDown('r')) pick(Rand(s.order));
    // Leaving out the current pick still leaves nine towers to draw from; the plain Rand above may
    // return the same one again.
    if (examples::keyDown('w')) pick(Rand(RandWithOut(s.order, std::vector<int>{s.picked})));
    // Child position equals tower index, so siblingIndex can go straight to pick; a failed search
    // keeps the current pick.
    if (examples::keyDown('f'))
      if (Transform* found = FindChildByName(s.row, "Tower 7")) pick(found->siblingIndex());
    if (examples::keyDown('t'))
      for (Transform* t : s.row->children()) RandomRotateY(t);

    s.status.clear();
    s.status += fmt::format("seed {}  order:", s.seed);
    for (int t : s.order) {
      s.status += ' ';
      AddColorTo(s.status, std::to_string(t), kPalette[t]);
    }
    s.status += "   picked ";
    // The test keeps -1, meaning no pick, from being used as an index.
    if (s.picked >= 0) AddColorTo(s.status, tower(s.picked)->name(), kPalette[s.picked]);
    s.status += "   timer " + FormatMinutes(float(s.seconds));
    ctx.setStatus(s.status);
  };
  const int code = examples::run(argc, argv, ex);
  s.ticker.Cancel();
  return code;
}
