#pragma once

#include "pipeline/workspace.h"

// Step 2: the build goes on only for the supported release of the game.
void check_game_version(const Workspace& ws);
