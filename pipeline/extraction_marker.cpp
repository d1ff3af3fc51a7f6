#include "pipeline/extraction_marker.h"

#include "platform/files.h"

static const char kMarkerText[] =
    "vorn.app is being extracted. While this file is here, the next setup extracts it again.\r\n";

std::string extraction_marker_path(const Workspace& ws) { return ws.build_dir + "\\extracting.txt"; }

bool extraction_marked(const Workspace& ws) { return path_exists(extraction_marker_path(ws)); }

bool mark_extraction(const Workspace& ws) {
  // On the disk before the first file of vorn.app: after a power loss the
  // game's files must never be there without the marker.
  return write_file_to_disk(extraction_marker_path(ws), kMarkerText);
}

void unmark_extraction(const Workspace& ws) { delete_when_free({extraction_marker_path(ws)}); }
