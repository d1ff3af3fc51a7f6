#pragma once
#include <windows.h>

// A function with CreateProcessA's parameters, so that a test can stand in for it.
using StartFunction = BOOL(WINAPI*)(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID,
                                    LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION);

// Each attempt places the new process's memory afresh, so a few are plenty.
inline constexpr int kStartAttempts = 4;
inline constexpr DWORD kStartRetryPauseMs = 20;

// CreateProcessA (or start) with no separate program name and no security
// attributes. When the new process dies before it has run any of its code
// (ERROR_INTERNAL_ERROR: under Wine its loader now and then cannot map the shared
// user data page at its fixed address, which address-space randomisation left to
// the loader's heap), it tries again up to kStartAttempts in all, kStartRetryPauseMs
// apart; every other failure returns at once.
BOOL create_process(char* command_line, BOOL inherit_handles, DWORD flags, const char* environment,
                    const char* current_dir, STARTUPINFOA& startup, PROCESS_INFORMATION& info,
                    StartFunction start = CreateProcessA);
