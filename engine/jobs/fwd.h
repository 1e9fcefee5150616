#pragma once
// The jobs module's classes declared, for headers that name them without using them.
// Include jobs.h to use one.

namespace engine {

class JobSystem;
class JobHandle;
class JobError;
template <class T>
class NativeArray;
struct TransformPose;
struct ParentFrame;
class TransformAccess;
class TransformAccessArray;

}  // namespace engine
