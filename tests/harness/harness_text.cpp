#include "tests/harness/harness_text.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

std::vector<std::string> harness_split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type begin = 0;
  while (begin <= text.size()) {
    std::string::size_type end = text.find(separator, begin);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  if (!parts.empty() && parts.back().empty()) parts.pop_back();
  return parts;
}

std::string harness_unescape(const std::string& text) {
  std::string out;
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char code = text[++i];
    if (code == 'n') out += '\n';
    else if (code == 'r') out += '\r';
    else if (code == 't') out += '\t';
    else if (code == 'x' && i + 2 < text.size() + 1) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else out += code;
  }
  return out;
}

bool harness_write_file(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && ok;
}

static std::string utf8_of(const wchar_t* wide, DWORD length) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string text(bytes > 0 ? static_cast<std::size_t>(bytes) : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text.data(), bytes, nullptr, nullptr);
  return text;
}

// The longest value of a variable or a path, in UTF-16 units.
constexpr DWORD kWideMost = 32768;

bool harness_read_variable(const wchar_t* name, std::string& value) {
  static wchar_t wide[kWideMost];
  const DWORD length = GetEnvironmentVariableW(name, wide, kWideMost);
  value.clear();
  if (length == 0 || length >= kWideMost) return false;
  value = utf8_of(wide, length);
  return true;
}

bool harness_read_path(std::string& value) { return harness_read_variable(L"PATH", value); }

std::string harness_module_path() {
  static wchar_t wide[kWideMost];
  return utf8_of(wide, GetModuleFileNameW(nullptr, wide, kWideMost));
}

std::string harness_current_folder() {
  static wchar_t wide[kWideMost];
  return utf8_of(wide, GetCurrentDirectoryW(kWideMost, wide));
}

// Escaped as harness_unescape reads it back, so that an entry never holds a
// tab or a line end of the record it stands in.
static std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string harness_environment_text() {
  std::string text;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry && *entry; entry += wcslen(entry) + 1) {
    if (!text.empty()) text += '\t';
    text += escaped(utf8_of(entry, static_cast<DWORD>(wcslen(entry))));
  }
  if (strings) FreeEnvironmentStringsW(strings);
  return text;
}

std::vector<std::string> harness_environment_entries(const std::string& text) {
  std::vector<std::string> entries;
  for (const std::string& entry : harness_split(text, '\t')) entries.push_back(harness_unescape(entry));
  return entries;
}

std::wstring harness_wide(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(length > 0 ? static_cast<std::size_t>(length) : 0, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}
