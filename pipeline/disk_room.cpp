#include "pipeline/disk_room.h"

#include <windows.h>

#include <algorithm>

#include "launcher/messages.h"
#include "launcher/report.h"
#include "pipeline/parallel_compile.h"
#include "platform/disk_space.h"
#include "platform/files.h"

static constexpr unsigned long long kClusterBytes = 4096;
static constexpr unsigned long long kLogAllowance = kMegabyte;
static constexpr unsigned long long kBuildPerBinaryByte = 32;
static constexpr unsigned long long kLeastBuildRoom = 64 * kMegabyte;
static constexpr unsigned long long kTemporaryRoomPerCompiler = 16 * kMegabyte;

unsigned long long room_to_extract(const std::vector<unsigned long long>& file_sizes) {
  unsigned long long bytes = kLogAllowance;
  for (const unsigned long long size : file_sizes) bytes += (size + kClusterBytes - 1) / kClusterBytes * kClusterBytes;
  return bytes;
}

unsigned long long room_to_build(unsigned long long game_binary_bytes) {
  return std::max(kLeastBuildRoom, game_binary_bytes * kBuildPerBinaryByte);
}

unsigned long long room_for_temporary_files(int compilers) {
  return kTemporaryRoomPerCompiler * static_cast<unsigned long long>(std::max(compilers, 1));
}

std::vector<RoomNeed> needs_by_drive(const std::vector<RoomNeed>& needs, const std::vector<std::string>& drives,
                                     const char* both) {
  std::vector<RoomNeed> merged;
  std::vector<std::string> merged_drives;
  for (std::size_t i = 0; i < needs.size(); ++i) {
    const auto same = std::find(merged_drives.begin(), merged_drives.end(), drives[i]);
    if (same == merged_drives.end()) {
      merged.push_back(needs[i]);
      merged_drives.push_back(drives[i]);
      continue;
    }
    RoomNeed& first = merged[static_cast<std::size_t>(same - merged_drives.begin())];
    first.bytes += needs[i].bytes;
    first.what = both;
  }
  return merged;
}

static unsigned long long megabytes_up(unsigned long long bytes) { return (bytes + kMegabyte - 1) / kMegabyte; }

void require_room(const std::vector<RoomNeed>& needs, const char* both, unsigned long long reclaimable) {
  std::vector<std::string> drives;
  for (const RoomNeed& need : needs) drives.push_back(disk_space_of(need.folder).drive);
  for (const RoomNeed& need : needs_by_drive(needs, drives, both)) {
    // Asked again now, the one figure the box gives and the check compares.
    const DiskSpace space = disk_space_of(need.folder);
    // A drive that tells no free space is left to the writes themselves.
    if (!space.known) continue;
    const unsigned long long free_bytes = space.free_bytes + (need.folder == needs.front().folder ? reclaimable : 0);
    if (free_bytes >= need.bytes) continue;
    fail_with_details(kNoRoom, space.drive.c_str(), need.what, megabytes_up(need.bytes), free_bytes / kMegabyte);
  }
}

void require_room_to_extract(const Workspace& ws, const std::vector<unsigned long long>& file_sizes) {
  require_room({{ws.app_dir.substr(0, ws.app_dir.rfind('\\')), room_to_extract(file_sizes), kRoomForGameData}},
               kRoomForGameData, 0);
}

void require_room_to_build(const Workspace& ws) {
  WIN32_FILE_ATTRIBUTE_DATA binary = {};
  GetFileAttributesExA(ws.game_binary.c_str(), GetFileExInfoStandard, &binary);
  const unsigned long long binary_bytes = (static_cast<unsigned long long>(binary.nFileSizeHigh) << 32) | binary.nFileSizeLow;
  const int compilers = compilers_for(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
  // Steps 3 and 4 empty these folders before they write.
  const unsigned long long reclaimable = tree_facts(ws.gen_dir).bytes + tree_facts(ws.obj_dir).bytes;
  require_room({{ws.build_dir, room_to_build(binary_bytes), kRoomForBuild},
                {temporary_folder(), room_for_temporary_files(compilers), kRoomForTemporaryFiles}},
               kRoomForBuildAndTemporaryFiles, reclaimable);
}
