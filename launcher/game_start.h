#pragma once
#include <string>

#include "platform/process_start.h"
#include "platform/tools_job.h"

// The game's command line: the quoted game path, one blank, the forwarded arguments.
std::string game_command_line(const std::string& base, const std::string& game_args);

// Starts vorn.exe; the process exit code (0, or 1 after the box). After a build
// the game breaks away from the tools' job (game_creation_flags). A start
// refused with a sharing violation, or with access denied to a vorn.exe that
// is not read-only (an antivirus's, which holds a game just linked), is tried
// again until kHeldFileWaitMs has passed. A test passes its own start.
int start_game(const std::string& game_args, StartFunction start = CreateProcessA);
