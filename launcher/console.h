#pragma once
#include <windows.h>

#include <cstdio>

#include "platform/process_start.h"

// The setup console: created on the build path only, released before the game starts.

// The calls that make it: Windows' and the C runtime's, or a test's stand-ins
// for the refusals that Wine does not make on demand.
struct ConsoleCalls {
  BOOL(WINAPI* alloc_console)() = AllocConsole;
  FILE* (*reopen)(const char* path, const char* mode, FILE* stream) = freopen;
};

// How opening the console went: for the box when there is none, and for a look
// from outside (the setup lock's record).
struct ConsoleAccount {
  bool opened = false;  // a console, with standard output on it
  StartTries tries;     // AllocConsole's attempts and its last refusal
  DWORD error = 0;      // when not opened: AllocConsole's last refusal, or the reopen's error
};

// AllocConsole starts a console host process (under Wine through
// CreateProcess), so its refusal is retried as every process start is. Then
// standard output is reopened on the console, which shows UTF-8 in the title
// "Vorn Ruckwall - first-time setup". Not opened, the process has no console:
// one that was made but cannot be written to is released again.
ConsoleAccount open_console(const ConsoleCalls& calls = {});
void close_console();
