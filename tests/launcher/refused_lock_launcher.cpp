// A test-only build of the launcher whose lock file answers as Windows does
// where Wine cannot. With base\refuse-lock.txt holding "write", every open of
// the lock file for writing is refused with access denied, as for a lock file
// that an elevated start made in a folder where this start may not write;
// with "byte-locks", LockFileEx is refused as on a file system without
// byte-range locks ("Locking is not supported at all": STG_E_INVALIDFUNCTION,
// the error of ERROR_INVALID_FUNCTION). Without that file it is the launcher.
// Copied into an install folder as VornRuckwall.exe.
#include <windows.h>

#include <string>

#include "launcher/startup.h"
#include "platform/files.h"

static HANDLE WINAPI refuse_writing(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                    DWORD disposition, DWORD flags, HANDLE model) {
  if (access & GENERIC_WRITE) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(path, access, share, security, disposition, flags, model);
}

static BOOL WINAPI lock_no_bytes(HANDLE, DWORD, DWORD, DWORD, DWORD, LPOVERLAPPED) {
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

static SetupLock take_refused_lock(const std::string& base) {
  const std::string refusal = read_file_text(base + "\\refuse-lock.txt");
  LockFileCalls calls;
  if (refusal == "write") calls.create_file = refuse_writing;
  if (refusal == "byte-locks") calls.lock_file = lock_no_bytes;
  return take_setup_lock(base, calls);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_tail, int) {
  return launch(command_tail ? command_tail : "", take_refused_lock);
}
