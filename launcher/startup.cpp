#include "launcher/startup.h"

#include <cstring>

#include "build_settings.h"
#include "launcher/install_folder.h"
#include "platform/files.h"

bool take_rebuild_option(std::string& args) {
  const std::string::size_type at = args.find(kRebuildOption);
  if (at == std::string::npos) return false;
  args.erase(at, std::strlen(kRebuildOption));
  return true;
}

std::string stamp_prefix() { return std::string(kLauncherVersion) + " " + kExpectedDigest; }

bool stamp_is_current(const std::string& content) {
  const std::string prefix = stamp_prefix();
  return content.compare(0, prefix.size(), prefix) == 0;
}

bool build_is_current() {
  return path_exists(base_dir + "\\vorn.exe") && path_exists(base_dir + "\\vorn.app\\vorn") &&
         stamp_is_current(read_file_text(base_dir + "\\build\\stamp.txt"));
}
