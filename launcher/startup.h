#pragma once
#include <string>

#include "launcher/console.h"
#include "launcher/setup_lock.h"

// The option that forces a build; it is never forwarded to the game.
inline constexpr const char* kRebuildOption = "--rebuild";

// Removes the first occurrence of "--rebuild" from args (exact case, anywhere,
// the blanks around it kept) and tells whether there was one.
bool take_rebuild_option(std::string& args);

// The game, the game's ARM executable and a matching stamp are all present.
bool build_is_current();

// Takes the setup lock of an install folder: take_setup_lock, or a test's stand-in.
using SetupLockTaker = SetupLock (*)(const std::string& base);

// The launcher's whole run from its command tail: the game at once when the
// build is current and no setup of the folder runs; otherwise, with the setup
// lock, the build in its console and then the game. Its exit code. The
// console is made through console_calls.
int launch(std::string game_args, SetupLockTaker take_lock, const ConsoleCalls& console_calls = {});
