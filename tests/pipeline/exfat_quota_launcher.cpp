// A test-only build of the launcher on a drive that Wine cannot make: the
// install folder on an external drive formatted exFAT, in clusters of 128 KiB,
// on which this user's quota leaves 40 MiB free, whatever the drive itself
// has. The system drive C:, where TEMP points, is told as it is. Everything
// else is the launcher. Copied into an install folder as VornRuckwall.exe.
#include <windows.h>

#include "launcher/setup_lock.h"
#include "launcher/startup.h"
#include "platform/disk_space.h"

static bool on_system_drive(LPCSTR path) { return (path[0] == 'C' || path[0] == 'c') && path[1] == ':'; }

static BOOL WINAPI quota_free_space(LPCSTR root, PULARGE_INTEGER for_caller, PULARGE_INTEGER total,
                                    PULARGE_INTEGER free) {
  if (!GetDiskFreeSpaceExA(root, for_caller, total, free)) return FALSE;
  if (!on_system_drive(root)) for_caller->QuadPart = 40ull << 20;
  return TRUE;
}

static BOOL WINAPI exfat_geometry(LPCSTR root, LPDWORD sectors_per_cluster, LPDWORD bytes_per_sector,
                                  LPDWORD free_clusters, LPDWORD clusters) {
  if (!GetDiskFreeSpaceA(root, sectors_per_cluster, bytes_per_sector, free_clusters, clusters)) return FALSE;
  if (on_system_drive(root)) return TRUE;
  *sectors_per_cluster = 256;
  *bytes_per_sector = 512;
  return TRUE;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_tail, int) {
  use_drive_calls({quota_free_space, exfat_geometry});
  return launch(command_tail ? command_tail : "", take_setup_lock);
}
