#pragma once
#include <string>
#include <vector>

#include "pipeline/workspace.h"

// Room on the drives before a step writes: a step that cannot fit says so at
// once, before any tool runs, instead of failing half-way with a tool's
// "No space left on device".

inline constexpr unsigned long long kMegabyte = 1024ull * 1024;

// A file that the extraction writes: its size, and the size of the file of
// its name that it writes over (0 where there is none), whose clusters the
// write gives back first.
struct ExtractedFile {
  unsigned long long size = 0;
  unsigned long long replaced = 0;
};

// What extracting these files, in this order, takes at its most on a drive of
// clusters of cluster_bytes: each file and each file it replaces in whole
// clusters, and 1 MiB for the build log and the marker.
unsigned long long room_to_extract(const std::vector<ExtractedFile>& files, unsigned long long cluster_bytes);

// What steps 3 to 5 take in the install folder at their peak (the generated
// sources, the objects, vorn.exe and the log) on a drive of clusters of
// cluster_bytes: a multiple of the game's executable measured on real builds,
// with each of the files that many bytes of it make rounded up to a cluster,
// and at least 64 MiB.
unsigned long long room_to_build(unsigned long long game_binary_bytes, unsigned long long cluster_bytes);

// What the compilers take where TMP and TEMP point: 16 MiB for each compiler
// that runs at once.
unsigned long long room_for_temporary_files(int compilers);

// Room that a folder on some drive needs.
struct RoomNeed {
  std::string folder;
  unsigned long long bytes = 0;
  const char* what = nullptr;  // what the room is for, as the box says it
};

// One need per drive: needs on the same drive (volumes, however the folders
// reach them) add up, under the first one's folder, and take `both` as what
// they are for.
std::vector<RoomNeed> needs_by_drive(const std::vector<RoomNeed>& needs, const std::vector<std::string>& volumes,
                                     const char* both);

// Ends the build with the box that gives the megabytes needed and free, and
// the drive, for the first drive without room; counted as free on the first
// need's drive besides: reclaimable bytes (what the steps give back before
// they need the room).
void require_room(const std::vector<RoomNeed>& needs, const char* both, unsigned long long reclaimable);

// Step 1's check before an archive is extracted: files are the archive's
// files under the prefix, each with its destination's present size.
void require_room_to_extract(const Workspace& ws, const std::vector<ExtractedFile>& files);

// The check before step 3: the build in the install folder and the compilers'
// temporary files.
void require_room_to_build(const Workspace& ws);
