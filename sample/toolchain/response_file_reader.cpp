/*
 * Loads a whole response file and re-encodes it: the name goes from UTF-8 to UTF-16 for the
 * Windows calls, and the content goes from kResponseFileCodePage through UTF-16 to UTF-8. Folders
 * and files that can't be opened are reported by the return value, and bytes is then left
 * untouched.
 */
#include "sample/toolchain/response_file_reader.h"

#include <windows.h>

namespace {

std::wstring wide(const std::string& text, unsigned code_page) {
  // The explicit length keeps a terminator out of the count and carries zero bytes through; empty
  // text gives size 0 and an empty result.
  const int size = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(size > 0 ? size : 0, L'\0');
  if (size > 0) MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string out(size > 0 ? size : 0, '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  }
  return out;
}

}  // namespace

ResponseFileRead read_response_file(const std::string& name, std::string& bytes) {
  const std::wstring path = wide(name, CP_UTF8);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ResponseFileRead::unreadable;
  // Tested before opening, since CreateFileW with these flags fails on a folder, which would then
  // count as unreadable.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ResponseFileRead::folder;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ResponseFileRead::unreadable;
  std::string raw;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) raw.append(buffer, got);
  CloseHandle(file);
  bytes = utf8(wide(raw, kResponseFileCodePage));
  return ResponseFileRead::read;
}
