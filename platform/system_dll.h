#pragma once
#include <windows.h>

// A function with LoadLibraryExA's parameters, so that a test can stand in for it.
using LoadFunction = HMODULE(WINAPI*)(LPCSTR, HANDLE, DWORD);

// The system DLL of that name ("user32.dll") from the system folder and never
// from beside the launcher: loaded with LOAD_LIBRARY_SEARCH_SYSTEM32, and where
// that is refused (a system without the flag) by its full path in the system
// folder. Null when both fail.
HMODULE load_system_dll(const char* name, LoadFunction load = LoadLibraryExA);
