#include "tests/harness/console_screen.h"

#include <vector>

static std::string utf8_of(const wchar_t* text, int length) {
  if (length <= 0) return "";
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(bytes, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::string console_screen_text(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return "";
  const int width = info.dwSize.X;
  std::string text;
  std::vector<wchar_t> row(width);
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    DWORD got = 0;
    ReadConsoleOutputCharacterW(out, row.data(), width, COORD{0, y}, &got);
    int used = static_cast<int>(got);
    while (used > 0 && row[used - 1] == L' ') --used;
    text += utf8_of(row.data(), used);
    if (used < width) text += '\n';
  }
  while (text.size() >= 2 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n') text.pop_back();
  return text;
}
