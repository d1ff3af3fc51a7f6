#pragma once
#include <windows.h>

// The message box that a process shows: its visible top-level dialog window
// (class "#32770"); null when it shows none.
HWND visible_box_of(DWORD pid);
