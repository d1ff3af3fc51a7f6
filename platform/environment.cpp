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
