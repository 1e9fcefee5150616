/*
 * Provides the single storage for the static events through which otherwise unconnected code can
 * signal each other. There is no logic here: each definition fixes an event's argument types,
 * which must agree with its declaration in the class. As the events are static, they are shared by
 * the whole program rather than belonging to an EventManager object.
 */
#include "toolkit/foundation/event_manager/event_manager.h"

namespace Pelmar {

// constinit: built before any dynamic initialiser can reach them.
constinit engine::Event<EventManager::Text, bool> EventManager::SaveTrigger;
// Should the event's initialisation stop being a constant expression, constinit turns that into a
// compile error instead of a silent move to start-up time.
constinit engine::Event<bool> EventManager::GameType;
constinit engine::Event<bool> EventManager::GameWinOrFail;
constinit engine::Event<> EventManager::GameNext;
constinit engine::Event<> EventManager::GameLevelUp;
constinit engine::Event<bool> EventManager::GamePause;
constinit engine::Event<> EventManager::GameReset;
constinit engine::Event<bool> EventManager::PlayerDeath;
constinit engine::Event<EventManager::TransformRef> EventManager::EnemyDeath;
constinit engine::Event<EventManager::TransformRef> EventManager::EnemyInfo;
constinit engine::Event<EventManager::TransformRef> EventManager::PlayerInfo;
constinit engine::Event<EventManager::TransformRef, EventManager::Text> EventManager::EnemyType;
constinit engine::Event<EventManager::TransformRef, EventManager::Text> EventManager::PlayerType;
constinit engine::Event<EventManager::TransformRef> EventManager::CameraLookAt;
constinit engine::Event<bool, int> EventManager::GoldChange;
constinit engine::Event<bool, int> EventManager::GemChange;
constinit engine::Event<> EventManager::ScoreChange;
constinit engine::Event<> EventManager::ScorePlayerChange;
constinit engine::Event<EventManager::TransformRef, int> EventManager::BuildingComplete;
constinit engine::Event<EventManager::Text, bool> EventManager::TutorialHappened;
constinit engine::Event<EventManager::Text, bool> EventManager::SceneChange;
constinit engine::Event<EventManager::Text> EventManager::AnBTest;

}  // namespace Pelmar
