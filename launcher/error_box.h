#pragma once
#include <string>

// Title of every message box the launcher shows.
inline constexpr const char* kBoxTitle = "Vorn Ruckwall";

// Shows the error box (MB_ICONERROR, one OK button, no owner) and returns once
// the player has closed it. user32.dll is loaded here, from the system folder
// only, so that the fast path never pays for it.
void show_error_box(const std::string& text);
