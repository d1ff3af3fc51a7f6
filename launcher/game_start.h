#pragma once
#include <string>

#include "platform/process_start.h"

// The game's command line: the quoted game path, one blank, the forwarded arguments.
std::string game_command_line(const std::string& base, const std::string& game_args);

// Starts vorn.exe without waiting for it; the process exit code (0, or 1 after
// the box). A start refused with a sharing violation, or with access denied to
// a vorn.exe that is not read-only, is tried again until kHeldFileWaitMs has passed.
int start_game(const std::string& game_args, StartFunction start = CreateProcessA);
