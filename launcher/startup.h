#pragma once
#include <string>

// The option that forces a build; it is never forwarded to the game.
inline constexpr const char* kRebuildOption = "--rebuild";

// Removes the first occurrence of "--rebuild" from args (exact case, anywhere,
// the blanks around it kept) and tells whether there was one.
bool take_rebuild_option(std::string& args);

// The 44 characters a current stamp begins with: version, blank, digest.
std::string stamp_prefix();

// Whether the stamp file's content marks a build of this launcher and game.
bool stamp_is_current(const std::string& content);

// The game, the game's ARM executable and a matching stamp are all present.
bool build_is_current();
