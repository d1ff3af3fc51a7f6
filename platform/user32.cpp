/*
 * Loads user32 on first use and keeps the result, even null.
 */
#include "platform/user32.h"

#include "platform/system_dll.h"

HMODULE user32_module() {
  static const HMODULE user32 = load_system_dll("user32.dll");
  return user32;
}
