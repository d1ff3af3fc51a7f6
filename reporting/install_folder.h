#pragma once
#include <windows.h>

#include <string>

// The folder that holds the launcher executable, without a trailing backslash.
// Set once at start-up; every path of the system is base_dir plus a fixed suffix.
extern std::string base_dir;

// The folder part of a module path: everything before its last backslash,
// or the whole text when it has none.
std::string folder_of(const std::string& module_path);

// Reads the process's module path as GetModuleFileNameA does; a test's stand-in
// answers as Windows does where Wine cannot.
using ModulePathReader = DWORD(WINAPI*)(HMODULE module, LPSTR path, DWORD size);

// The launcher's own path, whole, however many bytes it takes; empty when
// read cannot give it whole.
std::string whole_module_path(ModulePathReader read);

// base_dir from the launcher's own module path. A path that cannot be had
// whole is never taken for the install folder: its box, and exit code 1.
std::string find_base_dir(ModulePathReader read = GetModuleFileNameA);
