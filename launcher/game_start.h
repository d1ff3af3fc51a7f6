#pragma once
#include <string>

#include "platform/process_start.h"
#include "platform/tools_job.h"

// The game's command line: the quoted game path, one blank, the forwarded arguments.
std::string game_command_line(const std::string& base, const std::string& game_args);

// Starts vorn.exe; the process exit code (0, or 1 after the box). After a build
// the game starts outside the tools' job, or inside it once clear_tie has
// cleared the job's tie; where that fails too, the launcher waits for the game,
// which would otherwise end with it. A start refused with a sharing violation,
// or with access denied to a vorn.exe that is not read-only, is tried again
// until kHeldFileWaitMs has passed. A test passes its own clear_tie and start.
int start_game(const std::string& game_args, bool (*clear_tie)() = clear_tools_job_tie,
               StartFunction start = CreateProcessA);
