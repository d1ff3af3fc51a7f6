#include "pipeline/extraction_marker.h"

#include <windows.h>

#include "platform/files.h"

static const char kMarkerText[] =
    "vorn.app is being extracted. While this file is here, the next setup extracts it again.\r\n";

std::string extraction_marker_path(const Workspace& ws) { return ws.build_dir + "\\extracting.txt"; }

bool extraction_marked(const Workspace& ws) { return path_exists(extraction_marker_path(ws)); }

bool mark_extraction(const Workspace& ws) {
  HANDLE marker = CreateFileA(extraction_marker_path(ws).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const DWORD size = sizeof kMarkerText - 1;
  bool ok = WriteFile(marker, kMarkerText, size, &written, nullptr) && written == size;
  // On the disk before the first file of vorn.app: after a power loss the
  // game's files must never be there without the marker.
  ok = FlushFileBuffers(marker) && ok;
  return CloseHandle(marker) && ok;
}

void unmark_extraction(const Workspace& ws) { delete_when_free({extraction_marker_path(ws)}); }
