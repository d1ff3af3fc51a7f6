#include "platform/process_start.h"

// Each attempt places the new process's memory afresh, so a few are plenty.
static const int kStartAttempts = 4;
static const DWORD kStartRetryPauseMs = 20;

BOOL create_process(char* command_line, BOOL inherit_handles, DWORD flags, const char* environment,
                    const char* current_dir, STARTUPINFOA& startup, PROCESS_INFORMATION& info) {
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessA(nullptr, command_line, nullptr, nullptr, inherit_handles, flags,
                       const_cast<char*>(environment), current_dir, &startup, &info)) {
      return TRUE;
    }
    if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == kStartAttempts) return FALSE;
    Sleep(kStartRetryPauseMs);
  }
}
