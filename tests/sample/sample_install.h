#pragma once
// The sample install folder (the launcher, SDL2.dll, the sample game's .ipa,
// the sample kit and the Winelib toolchain), copied for a test.
#include <string>

// Everything below FROM copied to TO, folders included.
void copy_tree(const std::string& from, const std::string& to);
// A fresh copy of the sample install folder named NAME below the harness's work area.
std::string make_sample_install(const std::string& name);
// The sample install folder that the build laid out.
std::string sample_install_dir();
