#pragma once
#include <windows.h>

#include <string>

// Room on the drives the launcher and its tools write to.

// The drive that holds a folder, reached as its files are: through every
// junction, symbolic link and mounted folder on the way. drive is named as
// Windows names that volume's root ("C:\", a mounted folder, "\\server\share\");
// volume tells two drives apart however they are reached (the volume's GUID
// path where it has one, else the root). free_bytes are free on it for this
// user (less than the drive's free bytes where quotas hold); a file takes
// whole clusters of cluster_bytes. known is false when the drive tells no free
// space.
struct DiskSpace {
  std::string drive;
  std::string volume;
  unsigned long long free_bytes = 0;
  unsigned long long cluster_bytes = 4096;
  bool known = false;
};
DiskSpace disk_space_of(const std::string& folder);

// What a drive tells of its room: the system's calls, or a test's stand-ins for
// a drive that Wine cannot make (an exFAT cluster size, a quota).
struct DriveCalls {
  BOOL(WINAPI* free_space)(LPCSTR root, PULARGE_INTEGER for_caller, PULARGE_INTEGER total, PULARGE_INTEGER free);
  BOOL(WINAPI* geometry)(LPCSTR root, LPDWORD sectors_per_cluster, LPDWORD bytes_per_sector, LPDWORD free_clusters,
                         LPDWORD clusters);
};
void use_drive_calls(const DriveCalls& calls);

// The folder where the compilers write their temporary files: where TMP or
// TEMP point, as GetTempPathA finds it, without its trailing backslash; empty
// when Windows tells none.
std::string temporary_folder();

// Whether an error (from GetLastError) means that the drive has no room left
// for this user: the drive full, or the user's quota on it used up.
bool is_disk_full_error(unsigned long error);
