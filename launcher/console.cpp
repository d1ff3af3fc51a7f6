#include "launcher/console.h"

#include "reporting/messages.h"

ConsoleAccount open_console(const ConsoleCalls& calls) {
  ConsoleAccount account;
  if (!start_with_retries([&] { return calls.alloc_console() != 0; }, account.tries)) {
    account.error = account.tries.last_error;
    return account;
  }
  SetLastError(0);
  if (!calls.reopen("CONOUT$", "w", stdout)) {
    // The C runtime leaves the error of the open that failed; without one, the console's own handle is what is missing.
    account.error = GetLastError() ? GetLastError() : ERROR_INVALID_HANDLE;
    FreeConsole();
    return account;
  }
  account.opened = true;
  // A new console shows the OEM code page whatever the manifest says; paths are UTF-8.
  SetConsoleOutputCP(CP_UTF8);
  // Fully buffered and flushed after each report, so every text reaches the
  // console in one write: a letter split across writes shows as garbage.
  setvbuf(stdout, nullptr, _IOFBF, 16384);
  SetConsoleTitleA(kConsoleTitle);
  return account;
}

void close_console() { FreeConsole(); }
