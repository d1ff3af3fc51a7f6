#include "launcher/setup_lock.h"

#include "platform/files.h"
#include "platform/window_calls.h"
#include "reporting/messages.h"
#include "reporting/report.h"

// The locked byte lies far past the data (1 GiB in, which no file reaches),
// so that a later start can read what the holder tells it while it holds the lock.
constexpr DWORD kLockedByte = 1u << 30;

std::string setup_lock_path(const std::string& base) { return base + "\\build\\setup.lock"; }

// Shared for reading and writing, so that every start can open it and look,
// and not for deleting, so that the file stays while a start holds its lock.
// Not inheritable: no tool or game holds it.
static HANDLE open_lock_file(const std::string& path, DWORD access, DWORD disposition,
                             const LockFileCalls& calls = {}) {
  return calls.create_file(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
}

static bool lock_byte(HANDLE file, const LockFileCalls& calls = {}) {
  OVERLAPPED at = {};
  at.Offset = kLockedByte;
  return calls.lock_file(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

static void unlock_byte(HANDLE file) {
  OVERLAPPED at = {};
  at.Offset = kLockedByte;
  UnlockFileEx(file, 0, 1, 0, &at);
}

// The one refusal that means another start holds the lock: every start opens
// the file shared for reading and writing, so only the locked byte keeps one
// start from another. A file that cannot be opened at all is held by no start:
// whatever keeps it closed (a program that holds it without sharing, write
// protection, rights) keeps every start out alike.
static bool held_by_another_start(DWORD lock_error) { return lock_error == ERROR_LOCK_VIOLATION; }

SetupLock take_setup_lock(const std::string& base, const LockFileCalls& calls) {
  const std::string path = setup_lock_path(base);
  // Read-only or hidden, as a copied install folder may leave it: the file is
  // the launcher's own, and Windows would not open it for writing as it stands.
  clear_file_attributes(path);
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD refusal = 0;
  const auto open = [&](DWORD access, DWORD disposition) {
    file = open_lock_file(path, access, disposition, calls);
    refusal = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return file != INVALID_HANDLE_VALUE;
  };
  // A program that holds the file without sharing (a backup or sync tool) is
  // waited for as the logs are; a refusal that no wait changes ends the wait.
  retry_while_held(
      path, [&] { return open(GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS) || refusal != ERROR_SHARING_VIOLATION; },
      held_file_deadline());
  // One that this start may read but not write (an elevated start's, in a
  // folder where this one may not write) locks just as well; the build then
  // says why it cannot write.
  if (refusal == ERROR_ACCESS_DENIED) open(GENERIC_READ, OPEN_EXISTING);
  // Still held: once that program lets go, a later start would find the lock
  // free and build beside this one.
  if (refusal == ERROR_SHARING_VIOLATION) fail_with_details(kLockFileHeld, path.c_str());
  // No lock to be had, by this start or any other: it goes on without one.
  if (file == INVALID_HANDLE_VALUE) return {true, INVALID_HANDLE_VALUE};
  if (!lock_byte(file, calls)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    // A file system without byte-range locks has no lock to give.
    return {!held_by_another_start(error), INVALID_HANDLE_VALUE};
  }
  // What an earlier holder told of its console is stale: that process is gone.
  SetEndOfFile(file);
  return {true, file};
}

bool setup_lock_held(const std::string& base) {
  HANDLE file = open_lock_file(setup_lock_path(base), GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool locked = lock_byte(file);
  const bool held = !locked && held_by_another_start(GetLastError());
  if (locked) unlock_byte(file);
  CloseHandle(file);
  return held;
}

void publish_setup_console(const SetupLock& lock, const ConsoleAccount& console) {
  if (lock.file == INVALID_HANDLE_VALUE) return;
  SetupWindows windows;
  windows.pid = GetCurrentProcessId();
  windows.console = reinterpret_cast<unsigned long long>(GetConsoleWindow());
  windows.console_attempts = static_cast<DWORD>(console.tries.attempts);
  windows.console_error = console.opened ? console.tries.last_error : console.error;
  DWORD written = 0;
  // One write of the whole record, so that a reader finds it whole or not at all.
  WriteFile(lock.file, &windows, sizeof windows, &written, nullptr);
}

SetupWindows read_setup_windows(const std::string& base) {
  HANDLE file = open_lock_file(setup_lock_path(base), GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return {};
  SetupWindows windows;
  DWORD read = 0;
  const bool whole = ReadFile(file, &windows, sizeof windows, &read, nullptr) && read == sizeof windows;
  CloseHandle(file);
  return whole ? windows : SetupWindows{};
}

void show_running_setup(const std::string& base) {
  const SetupWindows windows = read_setup_windows(base);
  // Nothing yet while the holder has only just taken the lock: its console, new,
  // comes to the front by itself, and this start ends at once either way.
  if (windows.pid == 0) return;
  // The holder's box stands in front of its console while it shows one.
  const HWND box = visible_box_of(windows.pid);
  const HWND console = reinterpret_cast<HWND>(windows.console);
  if (box) {
    bring_to_front(box);
  } else if (console) {
    bring_to_front(console);
  }
}
