#include "toolkit/behaviours/game_settings/game_settings.h"
