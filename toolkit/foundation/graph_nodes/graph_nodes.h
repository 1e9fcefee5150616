#pragma once
// The toolkit's visual-scripting nodes: a random pick from a list, a node that waits for a wait
// object, and three nodes that animate a UI page in or out (move, scale, fade) with tweens.
//
// The page nodes are waiting units: entering one starts its tween on "target" (owned by the
// graph's component, so it dies with it); with "immediately" the flow continues at "exit" at
// once and a second time when the tween completes, otherwise only when it completes.
//
// Include this header in the program that loads graphs naming these nodes (it registers them).
// Costs: ListRandom is one random draw per read; the page nodes start one tween and one routine
// per entry (a few small allocations).
#include <memory>

#include "engine/core/fwd.h"
#include "engine/tween/tween.h"
#include "engine/vscript/vscript.h"

namespace Pelmar {

enum class EnumeratorType { YieldInstruction = 0, Enumerator = 1, Coroutine = 2 };
enum class MoveType { Left = 0, Right = 1, Top = 2, Bottom = 3 };
enum class FadeType { In = 0, Out = 1 };

/// "RandomList": "one" is an element of "list" at a random index of the engine's generator; an
/// empty list fails with an index-out-of-range error.
class ListRandom : public engine::vscript::PlainUnit {
 public:
  engine::vscript::ValueIn list;
  engine::vscript::ValueOut one;
  void declare(engine::vscript::Declare& d) override;

 protected:
  engine::vscript::Value compute(engine::vscript::Flow& flow, engine::vscript::ValueOut out) override;
};

/// "Yield" (category "Pelmar/Time"): by `type`, waits for the wait object at "instruction", for
/// each element of the iteration at "enumerator" in turn (a wait object is waited for, any other
/// element pauses one frame), or for the running routine at "coroutine" (a wait object that ends
/// with it); then continues at "exit". A `type` outside the table (a number the document gives)
/// fails the load, naming it.
class YieldNode : public engine::vscript::WaitUnit {
 public:
  EnumeratorType type = EnumeratorType::YieldInstruction;
  engine::vscript::ValueIn input;
  void declare(engine::vscript::Declare& d) override;
  std::string resolve(const engine::vscript::Graph& graph) override;

 protected:
  engine::Routine wait(engine::vscript::Flow& flow) override;
};

/// Shared by the three page nodes: "target", "immediately" and "time", and the completion flag.
class PageNode : public engine::vscript::WaitUnit {
 public:
  engine::tween::Ease ease = engine::tween::Ease::Linear;
  engine::vscript::ValueIn target, immediately, time;
  /// Whether the tween this node started last has completed.
  bool completed() const { return *done_; }

 protected:
  void declarePage(engine::vscript::Declare& d, const char* title);
  // Reads the inputs, clears the flag and starts the tween; returns "immediately".
  virtual bool begin(engine::vscript::Flow& flow) = 0;
  engine::Routine wait(engine::vscript::Flow& flow) override;
  // Clears the flag; the tween then sets it when it completes and dies with the graph's component.
  void track(engine::vscript::Flow& flow, engine::tween::Tween t);

 private:
  // Shared with the tween's completion, which may come after this unit is gone.
  std::shared_ptr<bool> done_ = std::make_shared<bool>(false);
};

/// "DoPageMove": tweens the target's local position to (0, 0, 0) ("InOrOut" true: in) or to its
/// page offset (out).
class DoPageMove : public PageNode {
 public:
  MoveType type = MoveType::Left;
  engine::vscript::ValueIn InOrOut;
  void declare(engine::vscript::Declare& d) override;
  /// The page offset for `type`: with (w, h) the reference resolution of the canvas scaler of the
  /// target's parent (the target itself without one): Left (w, 0, 0), Right (-w, 0, 0), Top
  /// (0, h, 0), Bottom (0, -h, 0), any other value zero. Throws std::invalid_argument when there
  /// is no canvas scaler there or above.
  static engine::Vec3 GetType(engine::Transform* target, MoveType type);

 protected:
  bool begin(engine::vscript::Flow& flow) override;
};

/// "DoPageScale": tweens the target's uniform scale to 1 (In) or 0 (Out).
class DoPageScale : public PageNode {
 public:
  FadeType type = FadeType::In;
  void declare(engine::vscript::Declare& d) override;

 protected:
  bool begin(engine::vscript::Flow& flow) override;
};

/// "DoPageFade": tweens the alpha of the target's canvas group to 1 (In) or 0 (Out).
class DoPageFade : public PageNode {
 public:
  FadeType type = FadeType::In;
  void declare(engine::vscript::Declare& d) override;

 protected:
  bool begin(engine::vscript::Flow& flow) override;
};

CRANKSET_REGISTER_ENUM(EnumeratorType, YieldInstruction, Enumerator, Coroutine);
CRANKSET_REGISTER_ENUM(MoveType, Left, Right, Top, Bottom);
CRANKSET_REGISTER_ENUM(FadeType, In, Out);
CRANKSET_REGISTER_ENUM(engine::tween::Ease, Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InQuart,
                       OutQuart, InOutQuart, InQuint, OutQuint, InOutQuint, InSine, OutSine, InOutSine, InExpo, OutExpo,
                       InOutExpo, InCirc, OutCirc, InOutCirc, InBack, OutBack, InOutBack, InElastic, OutElastic,
                       InOutElastic, InBounce, OutBounce, InOutBounce);
CRANKSET_REGISTER_UNIT(ListRandom, "com.pelmar.tools");
CRANKSET_REGISTER_UNIT(YieldNode, "com.pelmar.tools");
CRANKSET_REGISTER_UNIT(DoPageMove, "com.pelmar.tools");
CRANKSET_REGISTER_UNIT(DoPageScale, "com.pelmar.tools");
CRANKSET_REGISTER_UNIT(DoPageFade, "com.pelmar.tools");

}  // namespace Pelmar
