#pragma once
// EventManager: the process-wide game events. Any code adds listeners to or raises one of the
// typed events below without knowing who else does; each is an engine::Event (see
// engine/core/event.h for the rules: listeners run in the order added, synchronously; a raise
// with no listeners costs one compare; a listener added during a raise waits for the next one,
// a listener removed during a raise is not called again).
//
//   Pelmar::EventManager::GamePause.add(this, &Hud::onPause);
//   Pelmar::EventManager::GamePause.raise(true);
//
// The events exist from program start (constant-initialised, so a listener added from any
// static initialiser is safe) until the process ends; scene loads do not clear them, and a
// listener owned by a destroyed scene object stays registered until its owner removes it.
// Main thread only.
#include <string>

#include "engine/core/event.h"
#include "engine/core/fwd.h"

namespace Pelmar {

class EventManager {
 public:
  EventManager() = delete;

  using Text = const std::string&;
  using TransformRef = engine::Transform*;  // valid for the raise; store an engine::Ref to keep it

  /// A saved toggle's key and its new on/off state.
  static engine::Event<Text, bool> SaveTrigger;
  static engine::Event<bool> GameType;
  /// true for a win.
  static engine::Event<bool> GameWinOrFail;
  static engine::Event<> GameNext;
  static engine::Event<> GameLevelUp;
  static engine::Event<bool> GamePause;
  static engine::Event<> GameReset;
  static engine::Event<bool> PlayerDeath;
  static engine::Event<TransformRef> EnemyDeath;
  static engine::Event<TransformRef> EnemyInfo;
  static engine::Event<TransformRef> PlayerInfo;
  static engine::Event<TransformRef, Text> EnemyType;
  static engine::Event<TransformRef, Text> PlayerType;
  static engine::Event<TransformRef> CameraLookAt;
  static engine::Event<bool, int> GoldChange;
  static engine::Event<bool, int> GemChange;
  static engine::Event<> ScoreChange;
  static engine::Event<> ScorePlayerChange;
  static engine::Event<TransformRef, int> BuildingComplete;
  static engine::Event<Text, bool> TutorialHappened;
  /// A scene's name and a flag.
  static engine::Event<Text, bool> SceneChange;
  static engine::Event<Text> AnBTest;
};

}  // namespace Pelmar
