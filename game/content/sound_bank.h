#pragma once
// The game's sound effects as synthesizer recipes (what a sound designer would hand over as
// clips): one clip per Sfx, in its order.
#include <vector>

#include "engine/audio/audio.h"

std::vector<engine::ClipRef> makeSoundBank();
