#pragma once
#include <string>
#include <vector>

#include "pipeline/workspace.h"

// Room on the drives before a step writes: a step that cannot fit says so at
// once, before any tool runs, instead of failing half-way with a tool's
// "No space left on device".

inline constexpr unsigned long long kMegabyte = 1024ull * 1024;

// What extracting files of these sizes takes: each file rounded up to a 4 KiB
// cluster, and 1 MiB for the build log and the marker.
unsigned long long room_to_extract(const std::vector<unsigned long long>& file_sizes);

// What steps 3 to 5 take in the install folder: the generated sources, the
// objects and vorn.exe, set at 32 times the game's executable and at least
// 64 MiB.
unsigned long long room_to_build(unsigned long long game_binary_bytes);

// What the compilers take where TMP and TEMP point: 16 MiB for each compiler
// that runs at once.
unsigned long long room_for_temporary_files(int compilers);

// Room that a folder on some drive needs.
struct RoomNeed {
  std::string folder;
  unsigned long long bytes = 0;
  const char* what = nullptr;  // what the room is for, as the box says it
};

// One need per drive: needs on the same drive add up, under the first one's
// folder, and take `both` as what they are for.
std::vector<RoomNeed> needs_by_drive(const std::vector<RoomNeed>& needs, const std::vector<std::string>& drives,
                                     const char* both);

// Ends the build with the box that gives the megabytes needed and free, and
// the drive, for the first drive without room; counted as free on the install
// folder's drive besides: reclaimable bytes (what the steps delete first).
void require_room(const std::vector<RoomNeed>& needs, const char* both, unsigned long long reclaimable);

// Step 1's check before an archive is extracted.
void require_room_to_extract(const Workspace& ws, const std::vector<unsigned long long>& file_sizes);

// The check before step 3: the build in the install folder and the compilers'
// temporary files.
void require_room_to_build(const Workspace& ws);
