#pragma once
// The navigation module's classes declared, for headers that name them without using them.
// Include nav.h to use one.

namespace engine {

struct NavBuildSettings;
struct NavMeshHit;
struct NavMeshTriangulation;
struct NavMeshPath;
struct NavSolidBox;
class NavMeshData;
class NavMeshSource;
class NavMesh;
class NavMeshAgent;

}  // namespace engine
