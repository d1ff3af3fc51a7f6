#pragma once
#include <string>

// Room on the drives the launcher and its tools write to.

// The drive that holds a folder, as Windows names its root ("C:\", a mounted
// folder, "\\server\share\"), and the bytes free on it for this user (less than
// the drive's free bytes where quotas hold); known is false when the drive
// tells no free space.
struct DiskSpace {
  std::string drive;
  unsigned long long free_bytes = 0;
  bool known = false;
};
DiskSpace disk_space_of(const std::string& folder);

// The folder where the compilers write their temporary files: where TMP or
// TEMP point, as GetTempPathA finds it, without its trailing backslash; empty
// when Windows tells none.
std::string temporary_folder();

// Whether an error (from GetLastError) means that the drive has no room left.
bool is_disk_full_error(unsigned long error);
