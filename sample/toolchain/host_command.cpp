#include "sample/toolchain/host_command.h"

#include <algorithm>
#include <cctype>

namespace {

struct Stand {
  const char* name;
  const char* host;
  bool reads_response_files;  // GCC's driver and binutils expand "@file"; Python does not
};

constexpr Stand kStands[] = {
    {"python.exe", "python3", false},
    {"g++.exe", "x86_64-w64-mingw32-g++-posix", true},
    {"gcc.exe", "x86_64-w64-mingw32-gcc-posix", true},
    {"windres.exe", "x86_64-w64-mingw32-windres", true},
};

bool has_drive(const std::string& path) {
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
}

bool begins_with(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

}  // namespace

std::string host_program(const std::string& name) {
  for (const Stand& stand : kStands) {
    if (name == stand.name) return stand.host;
  }
  return "";
}

bool reads_response_files(const std::string& name) {
  for (const Stand& stand : kStands) {
    if (name == stand.name) return stand.reads_response_files;
  }
  return false;
}

std::string host_path(const std::string& windows_path, const DriveToHost& drive_to_host) {
  if (has_drive(windows_path)) return drive_to_host(windows_path);
  std::string path = windows_path;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string find_on_path(const std::string& name, const std::string& path_value, const FileExists& exists) {
  std::string::size_type from = 0;
  while (from <= path_value.size()) {
    std::string::size_type end = path_value.find(';', from);
    if (end == std::string::npos) end = path_value.size();
    std::string folder = path_value.substr(from, end - from);
    if (!folder.empty()) {
      if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
      if (exists(folder + name)) return folder + name;
    }
    from = end + 1;
  }
  return "";
}

std::vector<std::string> host_arguments(const std::vector<std::string>& args, const std::string& path_value,
                                        const DriveToHost& drive_to_host, const FileExists& exists) {
  const std::string preprocessor = "--preprocessor=";
  std::vector<std::string> host;
  for (const std::string& arg : args) {
    if (begins_with(arg, preprocessor)) {
      const std::string name = arg.substr(preprocessor.size());
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      const bool found = !find_on_path(name, path_value, exists).empty() && !host_program(lower).empty();
      host.push_back(found ? preprocessor + host_program(lower) : arg);
    } else if ((begins_with(arg, "-I") || begins_with(arg, "-L")) && arg.size() > 2) {
      host.push_back(arg.substr(0, 2) + host_path(arg.substr(2), drive_to_host));
    } else if (begins_with(arg, "-")) {
      host.push_back(arg);
    } else if (has_drive(arg) || arg.find('\\') != std::string::npos) {
      host.push_back(host_path(arg, drive_to_host));
    } else {
      host.push_back(arg);
    }
  }
  return host;
}
