#include "platform/disk_space.h"

#include <windows.h>

DiskSpace disk_space_of(const std::string& folder) {
  DiskSpace space;
  char root[MAX_PATH] = {};
  if (GetVolumePathNameA(folder.c_str(), root, MAX_PATH)) space.drive = root;
  // As Windows names every volume path; Wine leaves the backslash off a
  // folder that is itself a mount point.
  if (!space.drive.empty() && space.drive.back() != '\\') space.drive += '\\';
  ULARGE_INTEGER for_caller = {};
  // Any folder of the drive will do; the folder itself, so that a drive
  // mounted in a folder counts with its own room.
  space.known = GetDiskFreeSpaceExA((folder + "\\").c_str(), &for_caller, nullptr, nullptr) != 0;
  space.free_bytes = for_caller.QuadPart;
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

bool is_disk_full_error(unsigned long error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }
