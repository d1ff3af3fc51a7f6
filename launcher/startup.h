#pragma once
#include <string>

// The option that forces a build; it is never forwarded to the game.
inline constexpr const char* kRebuildOption = "--rebuild";

// Removes the first occurrence of "--rebuild" from args (exact case, anywhere,
// the blanks around it kept) and tells whether there was one.
bool take_rebuild_option(std::string& args);

// The game, the game's ARM executable and a matching stamp are all present.
bool build_is_current();
