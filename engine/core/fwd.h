#pragma once
// The core's classes declared, for headers that name them without using them (pointers,
// references, Ref<T>, parameters). Include the defining header to use one.

namespace engine {

class Object;  // object.h
template <class T>
class Ref;
class GameObject;  // game_object.h
class Transform;   // transform.h
class Component;   // component.h
class Runtime;     // runtime.h
class Service;
struct SceneDefinition;
struct Clock;
struct FrameTiming;
class StateHash;     // state_hash.h
class RandomStream;  // random.h
class Routine;       // routine.h
class AsyncOperation;
struct RoutineHandle;
struct WaitFor;
struct EventHandle;  // event.h
template <class... Args>
class Event;
struct Error;  // result.h

}  // namespace engine
