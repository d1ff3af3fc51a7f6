#include "launcher/startup.h"

#include <cstring>

#include "launcher/install_folder.h"
#include "pipeline/stamp.h"
#include "platform/files.h"

bool take_rebuild_option(std::string& args) {
  const std::string::size_type at = args.find(kRebuildOption);
  if (at == std::string::npos) return false;
  args.erase(at, std::strlen(kRebuildOption));
  return true;
}

bool build_is_current() {
  const Workspace ws = make_workspace(base_dir);
  return path_exists(base_dir + "\\vorn.exe") && path_exists(ws.game_binary) && stamp_file_is_current(ws);
}
