#include "platform/disk_space.h"

#include <vector>

// ERROR_DISK_QUOTA_EXCEEDED of Microsoft's "System Error Codes (1000-1299)",
// which MinGW-w64's winerror.h does not define.
static constexpr unsigned long kErrorDiskQuotaExceeded = 1295;

static DriveCalls drive_calls = {GetDiskFreeSpaceExA, GetDiskFreeSpaceA};

void use_drive_calls(const DriveCalls& calls) { drive_calls = calls; }

// The folder as its files are finally reached, every link on the way followed
// ("C:\Games\V" for a junction that points there); the folder as it is given
// where it cannot be opened or its volume has no drive letter.
static std::string final_path(const std::string& folder) {
  const HANDLE handle = CreateFileA(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return folder;
  std::vector<char> path(32768);
  const DWORD length = GetFinalPathNameByHandleA(handle, path.data(), static_cast<DWORD>(path.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(handle);
  if (length == 0 || length >= path.size()) return folder;
  const std::string final(path.data(), length);
  if (final.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + final.substr(8);
  if (final.compare(0, 4, "\\\\?\\") == 0) return final.substr(4);
  return final;
}

DiskSpace disk_space_of(const std::string& folder) {
  DiskSpace space;
  const std::string reached = final_path(folder);
  char root[MAX_PATH] = {};
  if (GetVolumePathNameA(reached.c_str(), root, MAX_PATH)) space.drive = root;
  // As Windows names every volume path; Wine leaves the backslash off a
  // folder that is itself a mount point.
  if (!space.drive.empty() && space.drive.back() != '\\') space.drive += '\\';
  char volume[MAX_PATH] = {};
  space.volume = GetVolumeNameForVolumeMountPointA(space.drive.c_str(), volume, MAX_PATH) ? volume : space.drive;
  ULARGE_INTEGER for_caller = {};
  // The folder itself, so that a drive mounted in a folder counts with its own room.
  space.known = drive_calls.free_space((reached + "\\").c_str(), &for_caller, nullptr, nullptr) != 0;
  space.free_bytes = for_caller.QuadPart;
  DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, clusters = 0;
  if (drive_calls.geometry(space.drive.c_str(), &sectors_per_cluster, &bytes_per_sector, &free_clusters, &clusters) &&
      sectors_per_cluster * bytes_per_sector > 0) {
    space.cluster_bytes = static_cast<unsigned long long>(sectors_per_cluster) * bytes_per_sector;
  }
  return space;
}

std::string temporary_folder() {
  // TMP may name a folder of any length; with the UTF-8 code page a path of
  // MAX_PATH characters may take some three times as many bytes.
  std::string folder(MAX_PATH + 1, '\0');
  for (;;) {
    // The length copied, or, when the buffer is too small, the size it needs.
    const DWORD length = GetTempPathA(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0) return "";
    if (length < folder.size()) {
      folder.resize(length);
      break;
    }
    folder.assign(length, '\0');
  }
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

bool is_disk_full_error(unsigned long error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == kErrorDiskQuotaExceeded;
}
