#pragma once
// The engine core: objects, game objects, components, transforms, scenes, time, delayed calls,
// routines, random, log, files and instantiate.
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/files.h"
#include "engine/core/game_object.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"
#include "engine/core/runtime.h"
#include "engine/core/screen.h"
#include "engine/core/state_hash.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_name.h"
#include "engine/core/type_registry.h"
