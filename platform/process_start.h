#pragma once
#include <windows.h>

// CreateProcessA with no separate program name and no security attributes. When
// the new process dies before it has run any of its code (ERROR_INTERNAL_ERROR:
// under Wine its loader now and then cannot map the shared user data page at its
// fixed address, which address-space randomisation left to the loader's heap),
// it tries again a few times after a short pause; every other failure returns at once.
BOOL create_process(char* command_line, BOOL inherit_handles, DWORD flags, const char* environment,
                    const char* current_dir, STARTUPINFOA& startup, PROCESS_INFORMATION& info);
