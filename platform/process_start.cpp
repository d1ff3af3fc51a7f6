#include "platform/process_start.h"

BOOL create_process(char* command_line, BOOL inherit_handles, DWORD flags, const char* environment,
                    const char* current_dir, STARTUPINFOA& startup, PROCESS_INFORMATION& info, StartFunction start) {
  for (int attempt = 1;; ++attempt) {
    if (start(nullptr, command_line, nullptr, nullptr, inherit_handles, flags, const_cast<char*>(environment),
              current_dir, &startup, &info)) {
      return TRUE;
    }
    if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == kStartAttempts) return FALSE;
    Sleep(kStartRetryPauseMs);
  }
}
