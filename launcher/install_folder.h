#pragma once
#include <string>

// The folder that holds the launcher executable, without a trailing backslash.
// Set once at start-up; every path of the system is base_dir plus a fixed suffix.
extern std::string base_dir;

// The folder part of a module path: everything before its last backslash,
// or the whole text when it has none.
std::string folder_of(const std::string& module_path);

// base_dir from the launcher's own module path.
std::string find_base_dir();
