#include "platform/environment.h"

#include <windows.h>

#include <cwchar>

std::vector<std::wstring> environment_entries() {
  std::vector<std::wstring> entries;
  wchar_t* strings = GetEnvironmentStringsW();
  if (!strings) return entries;
  for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) entries.emplace_back(entry);
  FreeEnvironmentStringsW(strings);
  return entries;
}

std::wstring entry_name(const std::wstring& entry) { return entry.substr(0, entry.find(L'=', 1)); }

bool same_variable_name(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

std::wstring environment_block(const std::vector<std::wstring>& entries) {
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block.push_back(L'\0');
  }
  if (!block.empty()) block.push_back(L'\0');
  return block;
}

static std::wstring wide_of(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(length > 0 ? static_cast<std::size_t>(length) : 0, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string variable_value(const std::string& name) {
  const std::wstring wide_name = wide_of(name);
  std::wstring value(256, L'\0');
  // The call tells the size it needs, null included, when the buffer is too small.
  DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
  if (length >= value.size()) {
    value.resize(length);
    length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
  }
  if (length == 0 || length >= value.size()) return "";
  const int size = static_cast<int>(length);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, value.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(bytes > 0 ? static_cast<std::size_t>(bytes) : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, value.data(), size, text.data(), bytes, nullptr, nullptr);
  return text;
}

void set_variable(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(wide_of(name).c_str(), wide_of(value).c_str());
}
