#include "sample/toolchain/host_environment.h"

#include <cctype>

#include "pipeline/tool_environment.h"

namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=', 1)); }

// The name as GCC spells it when NAME is one of its variables in any case; empty otherwise.
std::string gcc_name(const std::string& name) {
  for (const wchar_t* variable : kCompilerVariables) {
    std::string spelled;
    for (const wchar_t* c = variable; *c; ++c) spelled += static_cast<char>(*c);
    if (upper(name) == spelled) return spelled;
  }
  return "";
}

bool is_one_of(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* candidate : names) {
    if (name == candidate) return true;
  }
  return false;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type from = 0;
  for (;;) {
    const std::string::size_type end = text.find(separator, from);
    parts.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) return parts;
    from = end + 1;
  }
}

const std::initializer_list<const char*> kFolderLists = {"CPATH",        "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH",
                                                         "OBJC_INCLUDE_PATH", "LIBRARY_PATH", "COMPILER_PATH"};
const std::initializer_list<const char*> kOnePath = {"GCC_EXEC_PREFIX", "TMPDIR", "DEPENDENCIES_OUTPUT",
                                                     "SUNPRO_DEPENDENCIES"};

std::string host_value(const std::string& name, const std::string& value, const DriveToHost& drive_to_host) {
  if (is_one_of(name, kOnePath)) return host_path(value, drive_to_host);
  if (!is_one_of(name, kFolderLists)) return value;
  std::string host;
  bool first = true;
  for (const std::string& folder : split(value, ';')) {
    if (!first) host += ':';
    first = false;
    // An empty folder stays empty: GCC takes it for the current folder.
    if (!folder.empty()) host += host_path(folder, drive_to_host);
  }
  return host;
}

}  // namespace

std::vector<std::string> host_environment(const std::vector<std::string>& host_entries,
                                          const std::vector<std::string>& windows_entries,
                                          const DriveToHost& drive_to_host) {
  std::vector<std::string> entries;
  for (const std::string& entry : host_entries) {
    if (gcc_name(name_of(entry)) != name_of(entry)) entries.push_back(entry);
  }
  for (const std::string& entry : windows_entries) {
    const std::string name = gcc_name(name_of(entry));
    if (name.empty()) continue;
    entries.push_back(name + "=" + host_value(name, entry.substr(name.size() + 1), drive_to_host));
  }
  return entries;
}

std::vector<std::string> library_path_options(const std::vector<std::string>& windows_entries,
                                              const DriveToHost& drive_to_host) {
  std::vector<std::string> options;
  for (const std::string& entry : windows_entries) {
    if (gcc_name(name_of(entry)) != "LIBRARY_PATH") continue;
    for (const std::string& folder : split(entry.substr(name_of(entry).size() + 1), ';')) {
      if (!folder.empty()) options.push_back("-L" + host_path(folder, drive_to_host));
    }
  }
  return options;
}
