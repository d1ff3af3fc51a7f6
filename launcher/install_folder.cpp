#include "launcher/install_folder.h"

#include <windows.h>

std::string base_dir;

std::string folder_of(const std::string& module_path) {
  const std::string::size_type slash = module_path.rfind('\\');
  return slash == std::string::npos ? module_path : module_path.substr(0, slash);
}

std::string find_base_dir() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return folder_of(path);
}
