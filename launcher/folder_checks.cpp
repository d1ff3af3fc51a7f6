#include "launcher/folder_checks.h"

#include "launcher/install_folder.h"
#include "pipeline/path_limits.h"
#include "pipeline/workspace.h"

void require_buildable_install_folder() {
  const Workspace ws = make_workspace(base_dir);
  require_paths_fit(build_path_needs(ws, base_dir), base_dir);
}
