#pragma once
#include <windows.h>

// Window calls for a program that shows no window on most starts: user32 is
// loaded on first use only, from the system folder, as importing it would cost
// every start its display connection.

// The message box that a process shows: its visible top-level dialog window
// (class "#32770"); null when it shows none.
HWND visible_box_of(DWORD pid);

// Restores the window when it is minimised and brings it to the front.
void bring_to_front(HWND window);
