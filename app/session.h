#pragma once
#include "app/options.h"

/// Runs the game with these options and returns the process exit code.
int runSession(const Options& options);
