#pragma once
#include "app/options.h"

/// Runs the game with these options and returns the process exit code.
int runSession(const Options& options);
/// Builds the built-in rider model, which runs its binding tool, and prints the tool's lines.
int runBindRider();
