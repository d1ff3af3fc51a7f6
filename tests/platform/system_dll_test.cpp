// load_system_dll: the system folder only, on the first way and on the fallback.
#include "platform/system_dll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/harness/harness.h"

namespace {

struct Load {
  std::string name;
  DWORD flags;
};

// What the stand-in saw; it refuses LOAD_LIBRARY_SEARCH_SYSTEM32, as a system
// without that flag does, and passes every other load on to LoadLibraryExA.
std::vector<Load> loads;

HMODULE WINAPI load_without_the_search_flag(LPCSTR name, HANDLE file, DWORD flags) {
  loads.push_back({name, flags});
  if (flags & LOAD_LIBRARY_SEARCH_SYSTEM32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadLibraryExA(name, file, flags);
}

HMODULE WINAPI load_and_record(LPCSTR name, HANDLE file, DWORD flags) {
  loads.push_back({name, flags});
  return LoadLibraryExA(name, file, flags);
}

std::string system_folder() {
  char folder[MAX_PATH] = {};
  GetSystemDirectoryA(folder, MAX_PATH);
  return folder;
}

std::string module_path(HMODULE module) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, MAX_PATH);
  return path;
}

}  // namespace

TEST(SystemDll, LoadsFromTheSystemFolderWithTheSearchFlagAlone) {
  loads.clear();
  HMODULE user32 = load_system_dll("user32.dll", load_and_record);
  ASSERT_NE(user32, nullptr);
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].name, "user32.dll");
  EXPECT_EQ(loads[0].flags, static_cast<DWORD>(LOAD_LIBRARY_SEARCH_SYSTEM32));
  EXPECT_EQ(_stricmp(module_path(user32).c_str(), (system_folder() + "\\user32.dll").c_str()), 0)
      << module_path(user32);
}

TEST(SystemDll, WhereTheSearchFlagIsRefusedLoadsByTheFullSystemPath) {
  loads.clear();
  HMODULE user32 = load_system_dll("user32.dll", load_without_the_search_flag);
  ASSERT_NE(user32, nullptr);
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[1].name, system_folder() + "\\user32.dll");
  EXPECT_EQ(loads[1].flags, static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH));
  EXPECT_EQ(_stricmp(module_path(user32).c_str(), (system_folder() + "\\user32.dll").c_str()), 0)
      << module_path(user32);
  EXPECT_NE(GetProcAddress(user32, "MessageBoxA"), nullptr);
}

// A DLL of the name in the current folder is loaded neither way: what the
// system folder lacks is not loaded at all.
TEST(SystemDll, ADllOfTheNameInTheCurrentFolderIsNeverLoaded) {
  const std::string folder = make_work_folder("system dll planted ü");
  ASSERT_TRUE(CopyFileA((harness_bin_dir() + "\\planted_dll.dll").c_str(), (folder + "\\vorn-planted.dll").c_str(), FALSE));
  char old_cwd[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, old_cwd);
  ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
  for (LoadFunction load : {load_and_record, load_without_the_search_flag}) {
    loads.clear();
    EXPECT_EQ(load_system_dll("vorn-planted.dll", load), nullptr);
    EXPECT_EQ(loads.size(), 2u);
  }
  SetCurrentDirectoryA(old_cwd);
  EXPECT_FALSE(path_exists(folder + "\\planted-dll-loaded.txt"));
  // Loaded by its path, the planted DLL does leave its mark.
  HMODULE planted = LoadLibraryA((folder + "\\vorn-planted.dll").c_str());
  ASSERT_NE(planted, nullptr);
  FreeLibrary(planted);
  EXPECT_TRUE(path_exists(folder + "\\planted-dll-loaded.txt"));
}
