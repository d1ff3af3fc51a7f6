#pragma once
#include <string>

// The folders of a build, derived from base_dir; the steps read them and never change them.
struct Workspace {
  std::string build_dir;      // everything the build makes but vorn.exe and vorn.app
  std::string gen_dir;        // C++ sources written by the recompiler
  std::string obj_dir;        // object files and per-job compiler logs
  std::string recomp_dir;     // the recompiler kit
  std::string toolchain_dir;  // the Python interpreter and the compiler set
  std::string app_dir;        // the application folder extracted from the .ipa
  std::string game_binary;    // the game's ARM executable inside it
};

Workspace make_workspace(const std::string& base);
