#pragma once
#include <string>

// Title of every message box the launcher shows.
inline constexpr const char* kBoxTitle = "Vorn Ruckwall";

// Shows the error box (MB_ICONERROR, one OK button, no owner) and returns once
// the player has closed it. The only place that loads user32.dll.
void show_error_box(const std::string& text);
