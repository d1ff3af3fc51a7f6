#pragma once
#include <string>

#include "pipeline/workspace.h"

// Step 2: the build goes on only for the supported release of the game.
void check_game_version(const Workspace& ws);

// The refusal text: both digests start in the same column.
std::string version_mismatch_message(const std::string& digest);
