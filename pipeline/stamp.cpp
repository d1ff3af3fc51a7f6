#include "pipeline/stamp.h"

#include <cstdio>

#include "build_settings.h"
#include "platform/files.h"

std::string stamp_path(const Workspace& ws) { return ws.build_dir + "\\stamp.txt"; }

std::string stamp_prefix() { return std::string(kLauncherVersion) + " " + kExpectedDigest; }

bool stamp_is_current(const std::string& content) {
  const std::string prefix = stamp_prefix();
  return content.compare(0, prefix.size(), prefix) == 0;
}

bool stamp_file_is_current(const Workspace& ws) { return stamp_is_current(read_file_text(stamp_path(ws))); }

void write_stamp(const Workspace& ws) {
  // Text mode: the line end is CR LF.
  FILE* stamp = fopen(stamp_path(ws).c_str(), "w");
  if (!stamp) return;
  fputs((stamp_prefix() + "\n").c_str(), stamp);
  fclose(stamp);
}

void remove_stamp(const Workspace& ws) { delete_when_free({stamp_path(ws)}); }

SetAsideStamp set_stamp_aside(const Workspace& ws) {
  const SetAsideStamp stamp{stamp_file_is_current(ws)};
  remove_stamp(ws);
  return stamp;
}

void write_stamp_back(const Workspace& ws, const SetAsideStamp& stamp) {
  if (stamp.was_current) write_stamp(ws);
}
