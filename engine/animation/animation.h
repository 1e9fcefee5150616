#pragma once
// The animation module: clips (clip.h), controllers with layers, states, transitions and
// parameters (controller.h), and the Animator component that plays them on a bone hierarchy
// (animator.h).
#include "engine/animation/animator.h"
#include "engine/animation/clip.h"
#include "engine/animation/controller.h"
