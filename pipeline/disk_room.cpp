#include "pipeline/disk_room.h"

#include <windows.h>

#include <algorithm>

#include "pipeline/compile_jobs.h"
#include "pipeline/parallel_compile.h"
#include "platform/disk_space.h"
#include "platform/files.h"
#include "reporting/install_folder.h"
#include "reporting/messages.h"
#include "reporting/report.h"

static constexpr unsigned long long kLogAllowance = kMegabyte;
// Real builds of sample games of a real game's spread of function sizes
// (executables of 0.26 and 1.37 MB), counted in 4 KiB pages, wrote at their
// peak up to 50 bytes for each byte of the game's executable (docs/bench.md);
// asked for with a quarter more.
static constexpr unsigned long long kBuildBytesPerBinaryByte = 63;
// They wrote up to 4,530 files for each MiB of the executable, beside the
// kit's 97; asked for with a quarter more. On clusters larger than those
// pages a file takes at most one cluster less 4 KiB more.
static constexpr unsigned long long kBuildFilesPerBinaryMegabyte = 5700;
static constexpr unsigned long long kKitBuildFiles = 125;
static constexpr unsigned long long kMeasuredPageBytes = 4096;
static constexpr unsigned long long kLeastBuildRoom = 64 * kMegabyte;
static constexpr unsigned long long kTemporaryRoomPerCompiler = 16 * kMegabyte;

static long long in_clusters(unsigned long long bytes, unsigned long long cluster_bytes) {
  return static_cast<long long>((bytes + cluster_bytes - 1) / cluster_bytes * cluster_bytes);
}

unsigned long long room_to_extract(const std::vector<ExtractedFile>& files, unsigned long long cluster_bytes) {
  // A file shorter than the one it replaces gives room back to the files after it, not before.
  long long written = 0;
  long long most = 0;
  for (const ExtractedFile& file : files) {
    written += in_clusters(file.size, cluster_bytes) - in_clusters(file.replaced, cluster_bytes);
    most = std::max(most, written);
  }
  return kLogAllowance + static_cast<unsigned long long>(most);
}

unsigned long long room_to_build(unsigned long long game_binary_bytes, unsigned long long cluster_bytes) {
  unsigned long long bytes = game_binary_bytes * kBuildBytesPerBinaryByte;
  if (cluster_bytes > kMeasuredPageBytes) {
    const unsigned long long files = kKitBuildFiles + game_binary_bytes * kBuildFilesPerBinaryMegabyte / kMegabyte;
    bytes += files * (cluster_bytes - kMeasuredPageBytes);
  }
  return std::max(kLeastBuildRoom, bytes);
}

unsigned long long room_for_temporary_files(int compilers) {
  return kTemporaryRoomPerCompiler * static_cast<unsigned long long>(std::max(compilers, 1));
}

std::vector<RoomNeed> needs_by_drive(const std::vector<RoomNeed>& needs, const std::vector<std::string>& volumes,
                                     const char* both) {
  std::vector<RoomNeed> merged;
  std::vector<std::string> merged_volumes;
  for (std::size_t i = 0; i < needs.size(); ++i) {
    const auto same = std::find(merged_volumes.begin(), merged_volumes.end(), volumes[i]);
    if (same == merged_volumes.end()) {
      merged.push_back(needs[i]);
      merged_volumes.push_back(volumes[i]);
      continue;
    }
    RoomNeed& first = merged[static_cast<std::size_t>(same - merged_volumes.begin())];
    first.bytes += needs[i].bytes;
    first.what = both;
  }
  return merged;
}

static unsigned long long megabytes_up(unsigned long long bytes) { return (bytes + kMegabyte - 1) / kMegabyte; }

void require_room(const std::vector<RoomNeed>& needs, const char* both, unsigned long long reclaimable) {
  std::vector<std::string> volumes;
  for (const RoomNeed& need : needs) volumes.push_back(disk_space_of(need.folder).volume);
  for (const RoomNeed& need : needs_by_drive(needs, volumes, both)) {
    // Asked again now, the one figure the box gives and the check compares.
    const DiskSpace space = disk_space_of(need.folder);
    // A drive that tells no free space is left to the writes themselves.
    if (!space.known) continue;
    const unsigned long long free_bytes = space.free_bytes + (need.folder == needs.front().folder ? reclaimable : 0);
    if (free_bytes >= need.bytes) continue;
    fail_with_details(kNoRoom, space.drive.c_str(), need.what, megabytes_up(need.bytes), free_bytes / kMegabyte);
  }
}

static std::string install_folder_of(const Workspace& ws) { return ws.app_dir.substr(0, ws.app_dir.rfind('\\')); }

void require_room_to_extract(const Workspace& ws, const std::vector<ExtractedFile>& files) {
  const std::string folder = install_folder_of(ws);
  require_room({{folder, room_to_extract(files, disk_space_of(folder).cluster_bytes), kRoomForGameData}},
               kRoomForGameData, 0);
}

// What the build gives back before it needs the room, in whole clusters. Step
// 3 empties build\gen before it writes. build\obj is emptied only by a forced
// build, at the start of step 4, before any compiler writes; otherwise the
// object of each of the build's sources is kept, already inside the room the
// build takes, or written over in place by its compiler, which gives the old
// file's clusters back first. Those are the objects of the sources there are now, which the
// recompiler writes again under the same names for the one game it takes;
// anything else in build\obj stays and is not counted. vorn.exe is written
// anew by the link.
static unsigned long long room_given_back(const Workspace& ws, unsigned long long cluster_bytes) {
  unsigned long long bytes = tree_facts(ws.gen_dir, cluster_bytes).bytes;
  if (path_exists(ws.obj_dir)) {
    const JobList jobs = gather_jobs(ws);
    for (const CompileJob& job : jobs.jobs) bytes += in_clusters(file_size(job_object(jobs, job)), cluster_bytes);
  }
  return bytes + in_clusters(file_size(base_dir + "\\vorn.exe"), cluster_bytes);
}

void require_room_to_build(const Workspace& ws) {
  const unsigned long long cluster_bytes = disk_space_of(ws.build_dir).cluster_bytes;
  const int compilers = compilers_for(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
  require_room({{ws.build_dir, room_to_build(file_size(ws.game_binary), cluster_bytes), kRoomForBuild},
                {temporary_folder(), room_for_temporary_files(compilers), kRoomForTemporaryFiles}},
               kRoomForBuildAndTemporaryFiles, room_given_back(ws, cluster_bytes));
}
