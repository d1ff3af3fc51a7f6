#pragma once
#include <windows.h>

// Finding another process's box and bringing a window to the front, through
// user32 as platform/user32.h loads it.

// The message box that a process shows: its visible top-level dialog window
// (class "#32770"); null when it shows none.
HWND visible_box_of(DWORD pid);

// Restores the window when it is minimised and brings it to the front.
void bring_to_front(HWND window);
