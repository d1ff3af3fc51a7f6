#pragma once
#include <string>

// The game's command line: the quoted game path, one blank, the forwarded arguments.
std::string game_command_line(const std::string& base, const std::string& game_args);

// Starts vorn.exe without waiting for it; the process exit code (0, or 1 after the box).
int start_game(const std::string& game_args);
