#pragma once
#include <string>

// Shows the error box (MB_ICONERROR, one OK button, no owner) and returns once
// the player has closed it; user32 is loaded for it only then (platform/user32.h).
void show_error_box(const std::string& text);
