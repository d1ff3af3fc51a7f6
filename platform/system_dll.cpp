#include "platform/system_dll.h"

#include <string>

HMODULE load_system_dll(const char* name, LoadFunction load) {
  HMODULE module = load(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module) return module;
  char folder[MAX_PATH];
  const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  // A full path searches nowhere for the DLL itself; the altered search path
  // looks for its own imports in the system folder before the launcher's.
  return load((std::string(folder) + "\\" + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
