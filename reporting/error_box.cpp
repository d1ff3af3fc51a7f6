#include "reporting/error_box.h"

#include <windows.h>

#include "platform/user32.h"
#include "reporting/messages.h"

void show_error_box(const std::string& text) {
  const auto message_box = user32_function<int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT)>("MessageBoxA");
  if (message_box) message_box(nullptr, text.c_str(), kBoxTitle, MB_ICONERROR | MB_OK);
}
