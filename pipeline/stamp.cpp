#include "pipeline/stamp.h"

#include <windows.h>

#include "build_settings.h"
#include "platform/files.h"
#include "reporting/install_folder.h"
#include "reporting/messages.h"
#include "reporting/report.h"

std::string stamp_path(const Workspace& ws) { return ws.build_dir + "\\stamp.txt"; }

std::string stamp_prefix() { return std::string(kLauncherVersion) + " " + kExpectedDigest; }

bool stamp_is_current(const std::string& content) {
  const std::string prefix = stamp_prefix();
  return content.compare(0, prefix.size(), prefix) == 0;
}

bool stamp_file_is_current(const Workspace& ws) { return stamp_is_current(read_file_text(stamp_path(ws))); }

void write_stamp(const Workspace& ws) {
  // NTFS journals the names and sizes of files, not their data: after a power
  // loss a stamp could stand beside a vorn.exe whose data never reached the disk.
  const std::string game = base_dir + "\\vorn.exe";
  // Read-only, it is still the launcher's own: Windows opens it for the flush only once it is plain.
  clear_file_attributes(game);
  if (!flush_to_disk(game)) {
    // One that is not there (deleted by --rebuild before a stamp is written back) has nothing to tell.
    if (path_exists(game)) report(kGameNotFlushed, game.c_str());
    return;
  }
  if (!write_file_to_disk(stamp_path(ws), stamp_prefix() + "\r\n")) DeleteFileA(stamp_path(ws).c_str());
}

bool remove_stamp(const Workspace& ws) {
  const std::string path = stamp_path(ws);
  if (delete_when_free({path})) return true;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  report(kCannotRemoveStamp, path.c_str());
  return false;
}

SetAsideStamp set_stamp_aside(const Workspace& ws) {
  const bool was_current = stamp_file_is_current(ws);
  return {was_current, remove_stamp(ws)};
}

void write_stamp_back(const Workspace& ws, const SetAsideStamp& stamp) {
  if (stamp.was_current) write_stamp(ws);
}
