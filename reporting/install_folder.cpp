#include "reporting/install_folder.h"

#include <algorithm>

#include "reporting/messages.h"
#include "reporting/report.h"

std::string base_dir;

// The narrow path is UTF-8: a path that Windows allows (32,767 UTF-16 units at
// most) takes up to three bytes a unit, and a letter up to four bytes.
constexpr DWORD kLongestLetterBytes = 4;
constexpr DWORD kMostModulePathBytes = 32767 * 3 + kLongestLetterBytes;

std::string folder_of(const std::string& module_path) {
  const std::string::size_type slash = module_path.rfind('\\');
  return slash == std::string::npos ? module_path : module_path.substr(0, slash);
}

std::string whole_module_path(ModulePathReader read) {
  for (DWORD size = MAX_PATH;; size = std::min(2 * size, kMostModulePathBytes)) {
    std::string path(size, '\0');
    const DWORD length = read(nullptr, path.data(), size);
    if (length == 0) return "";
    // Windows cuts a path that does not fit at the buffer's size and returns
    // that size; Wine cuts it at the last whole letter that fits and says
    // nothing. So a path is whole only where a letter more would still have fit.
    if (length + kLongestLetterBytes <= size) return path.substr(0, length);
    if (size == kMostModulePathBytes) return "";
  }
}

std::string find_base_dir(ModulePathReader read) {
  const std::string path = whole_module_path(read);
  if (path.empty()) fail_with_details(kModulePathCut);
  return folder_of(path);
}
