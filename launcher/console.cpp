#include "launcher/console.h"

#include "reporting/messages.h"
#include <windows.h>

#include <cstdio>

void open_console() {
  AllocConsole();
  freopen("CONOUT$", "w", stdout);
  // A new console shows the OEM code page whatever the manifest says; paths are UTF-8.
  SetConsoleOutputCP(CP_UTF8);
  // Fully buffered and flushed after each report, so every text reaches the
  // console in one write: a letter split across writes shows as garbage.
  setvbuf(stdout, nullptr, _IOFBF, 16384);
  SetConsoleTitleA(kConsoleTitle);
}

void close_console() { FreeConsole(); }
