// Holds a file or a folder open without sharing, as a sync client or a scanner
// may hold one, from a process of its own: no other process can read the file
// or list the folder meanwhile.
//
//   file_holder PATH NAME
//
// Sets the event "vorn-harness-NAME-held" once PATH is held (exit code 1 when it
// cannot be opened) and lets go when the test sets "vorn-harness-NAME", or after
// five minutes.
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string name = std::string("vorn-harness-") + argv[2];
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
  // Backup semantics open a folder as well as a file.
  HANDLE held = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, (name + "-held").c_str());
  SetEvent(ready);
  WaitForSingleObject(release, 300000);
  CloseHandle(held);
  return 0;
}
