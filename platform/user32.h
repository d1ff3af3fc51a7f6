#pragma once
#include <windows.h>

// The one place that loads user32.dll. It is loaded on first use only, as
// importing it would cost every start its display connection, even the fast
// path's, which shows no window; and only from the system folder, so a
// user32.dll put beside the program is never loaded.
HMODULE user32_module();

// The function of user32 named name, as type T; null when it cannot be had.
template <typename T>
T user32_function(const char* name) {
  const HMODULE user32 = user32_module();
  return user32 ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}
