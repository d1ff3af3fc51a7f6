#pragma once
// The text of the console this process is attached to, as the player sees it.
#include <windows.h>

#include <string>

// The screen as lines, up to the cursor's row: a row filled to the last
// column goes on in the next row; blanks at a row's end are trimmed.
std::string console_screen_text(HANDLE console_output);
