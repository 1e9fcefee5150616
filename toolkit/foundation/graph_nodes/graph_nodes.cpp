/*
 * Nodes that pick a random list element, pause a flow, or tween a UI page before going on. Each
 * declare names ports and settings, and the inputs are read later through a Flow. The page nodes
 * share one path: wait calls begin, which reads the inputs, builds a tween and hands it to track;
 * wait then suspends until the tween's completion sets a shared flag.
 */
#include "toolkit/foundation/graph_nodes/graph_nodes.h"

#include <fmt/format.h>

#include <stdexcept>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/tween/ui_tweens.h"
#include "engine/ui/ui.h"

namespace Pelmar {

using namespace engine;
using namespace engine::vscript;

void ListRandom::declare(Declare& d) {
  d.title("RandomList").category("Pelmar");
  list = d.valueIn("list", Type::List);
  one = d.valueOut("one", Type::Any);
}

Value ListRandom::compute(Flow& flow, ValueOut) {
  const Value held = flow.read(*this, list);  // keeps the list alive while it is read
  const List* l = held.asList();
  if (!l) flow.readList(*this, list);  // fails, naming what the input holds
  const int count = int(l->size());
  const int index = Random::range(0, count);
  // An empty list ends here too: with count 0, an index of 0 or more is already too large.
  if (index < 0 || index >= count)
    flow.fail(*this, fmt::format("index {} is out of range: the list at \"list\" has {} elements", index, count));
  return (*l)[size_t(index)];
}

void YieldNode::declare(Declare& d) {
  d.title("Yield").category("Pelmar/Time");
  d.setting("type", type);
  // The port depends on type, so type has to be settled before this switch. A value outside the
  // three declares no port and is left for resolve to report.
  switch (type) {
    case EnumeratorType::YieldInstruction:
      input = d.valueIn("instruction", Type::Wait);
      break;
    case EnumeratorType::Enumerator:
      input = d.valueIn("enumerator", Type::List);
      break;
    case EnumeratorType::Coroutine:
      input = d.valueIn("coroutine", Type::Wait);
      break;
  }
}

std::string YieldNode::resolve(const Graph&) {
  if (type == EnumeratorType::YieldInstruction || type == EnumeratorType::Enumerator ||
      type == EnumeratorType::Coroutine)
    return {};
  return fmt::format("setting \"type\": {} is none of YieldInstruction (0), Enumerator (1), Coroutine (2)",
                     static_cast<int>(type));
}

Routine YieldNode::wait(Flow& flow) {
  switch (type) {
    case EnumeratorType::YieldInstruction:
    case EnumeratorType::Coroutine:
      // Both ports carry a wait object. When the read gives null, the flow still pauses for one
      // frame.
      if (const WaitObject* w = flow.readWait(*this, input))
        co_await w->begin();
      else
        co_await nextFrame();
      break;
    case EnumeratorType::Enumerator: {
      // The loop needs held for its whole length, since items points into it while the routine is
      // suspended between elements.
      const Value held = flow.read(*this, input);
      const List* items = held.asList();
      if (!items) flow.readList(*this, input);
      for (const Value& item : *items) {
        if (const WaitObject* w = item.asWait())
          co_await w->begin();
        else
          co_await nextFrame();
      }
      break;
    }
  }
  co_await flow.exit(*this, exit);
}

// ---------------------------------------------------------------------------------------------
// Page nodes

void PageNode::declarePage(Declare& d, const char* title) {
  // The "time" port is left to each derived declare, whose begin reads it.
  d.title(title).category("Pelmar");
  d.setting("ease", ease);
  target = d.valueIn("target", Type::Transform);
  immediately = d.valueIn("immediately", Type::Bool, true);
}

void PageNode::track(Flow& flow, tween::Tween t) {
  // Each start gets a fresh flag. An earlier tween still running keeps its own flag, so its
  // completion cannot mark this one as finished.
  done_ = std::make_shared<bool>(false);
  t.withEase(ease).ownedBy(flow.graph().owner()).onFinished([done = done_] { *done = true; });
}

Routine PageNode::wait(Flow& flow) {
  // This has to come before the flag is copied below, because track replaces done_.
  const bool now = begin(flow);
  if (now) co_await flow.exit(*this, exit);
  // Made outside the co_await: GCC 12 destroys a capturing lambda made inside one twice.
  WaitFor finished = waitUntil([done = done_] { return *done; });
  co_await finished;
  co_await flow.exit(*this, exit);
}

Vec3 DoPageMove::GetType(Transform* target, MoveType type) {
  // The search starts at the parent, so a scaler on the target itself counts only when the target
  // has no parent. With a reference resolution of 1920 x 1080, Left gives (1920, 0, 0) and Bottom
  // (0, -1080, 0).
  Transform* holder = target->parent() ? target->parent() : target;
  auto* scaler = holder->gameObject()->componentInParent<ui::CanvasScaler>(true);
  if (!scaler) throw std::invalid_argument(fmt::format("\"{}\" has no canvas scaler", holder->gameObject()->name()));
  const Vec2 r = scaler->referenceResolution;
  switch (type) {
    case MoveType::Left:
      return {r.x, 0, 0};
    case MoveType::Right:
      return {-r.x, 0, 0};
    case MoveType::Top:
      return {0, r.y, 0};
    case MoveType::Bottom:
      return {0, -r.y, 0};
  }
  return Vec3(0);
}

void DoPageMove::declare(Declare& d) {
  d.setting("type", type);
  declarePage(d, "DoPageMove");
  InOrOut = d.valueIn("InOrOut", Type::Bool, true);
  time = d.valueIn("time", Type::Float, 0.25f);
}

bool DoPageMove::begin(Flow& flow) {
  Transform* t = flow.readTransform(*this, target);
  const float seconds = flow.readFloat(*this, time);
  const bool now = flow.readBool(*this, immediately);
  const bool in = flow.readBool(*this, InOrOut);
  Vec3 destination(0);
  // Moving in needs no canvas scaler, as the destination stays zero. Moving out turns the
  // exception from GetType into a failure of this node.
  if (!in) {
    try {
      destination = GetType(t, type);
    } catch (const std::invalid_argument& e) {
      flow.fail(*this, e.what());
    }
  }
  track(flow, tween::localPosition(t, destination, seconds));
  return now;
}

void DoPageScale::declare(Declare& d) {
  d.setting("type", type);
  declarePage(d, "DoPageScale");
  time = d.valueIn("time", Type::Float, 0.25f);
}

bool DoPageScale::begin(Flow& flow) {
  Transform* t = flow.readTransform(*this, target);
  const float seconds = flow.readFloat(*this, time);
  const bool now = flow.readBool(*this, immediately);
  // Any value other than In scales to 0.
  track(flow, tween::localScale(t, type == FadeType::In ? 1.0f : 0.0f, seconds));
  return now;
}

void DoPageFade::declare(Declare& d) {
  d.setting("type", type);
  declarePage(d, "DoPageFade");
  time = d.valueIn("time", Type::Float, 0.25f);
}

bool DoPageFade::begin(Flow& flow) {
  Transform* t = flow.readTransform(*this, target);
  const float seconds = flow.readFloat(*this, time);
  const bool now = flow.readBool(*this, immediately);
  auto* group = t->gameObject()->component<ui::CanvasGroup>();
  if (!group) flow.fail(*this, fmt::format("\"{}\" has no canvas group", t->gameObject()->name()));
  track(flow, tween::alpha(group, type == FadeType::In ? 1.0f : 0.0f, seconds));
  return now;
}

}  // namespace Pelmar
