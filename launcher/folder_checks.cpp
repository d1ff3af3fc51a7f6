#include "launcher/folder_checks.h"

#include "pipeline/path_limits.h"
#include "pipeline/workspace.h"
#include "platform/disk_space.h"
#include "platform/files.h"
#include "reporting/install_folder.h"
#include "reporting/messages.h"
#include "reporting/report.h"

void require_buildable_install_folder() {
  const Workspace ws = make_workspace(base_dir);
  require_paths_fit(build_path_needs(ws, base_dir), base_dir);
  const unsigned long error = file_creation_error(ws.build_dir);
  if (error == 0) return;
  if (is_disk_full_error(error)) fail_with_details(kDiskFull, disk_space_of(base_dir).drive.c_str());
  fail_with_details(kFolderNotWritable, base_dir.c_str());
}
