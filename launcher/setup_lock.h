#pragma once
#include <windows.h>

#include <string>

#include "launcher/console.h"

// One build, and one game, per install folder at a time. The lock is a byte
// range of the file build\setup.lock, locked on the build path and held until
// the launcher ends: the system lets go of it with the process, however that
// ends, so a launcher that died never blocks a later start. The file system
// decides which folder it is, so every path to the folder (a link, a junction,
// a subst drive, a short name, a share) finds the same lock.

// The lock file of the install folder base.
std::string setup_lock_path(const std::string& base);

// A start's hold on the lock.
struct SetupLock {
  bool ours = false;  // false: another start of the folder holds it
  // The lock file while this start holds it: there it tells later starts its
  // console. Never closed: the lock goes with the process.
  HANDLE file = INVALID_HANDLE_VALUE;
};

// The calls through which a start opens and locks its lock file: Windows', or
// a test's stand-ins for the refusals that Wine does not make.
struct LockFileCalls {
  HANDLE(WINAPI* create_file)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) = CreateFileA;
  BOOL(WINAPI* lock_file)(HANDLE, DWORD, DWORD, DWORD, DWORD, LPOVERLAPPED) = LockFileEx;
};

// Takes the lock of base, whose build folder exists. Only another start's lock
// is held. A lock file held without sharing by another program is waited for
// as a held log is; held past the wait, it ends the start in its box, since a
// start that built beside it would leave the lock free for a later start to
// build at the same time. Where no lock file can be made or opened (write
// protection, rights) or the file system locks no bytes, no start can hold
// the lock and this one goes on without it.
SetupLock take_setup_lock(const std::string& base, const LockFileCalls& calls);
inline SetupLock take_setup_lock(const std::string& base) { return take_setup_lock(base, LockFileCalls{}); }

// Whether another start holds the lock of base: one look, no wait, nothing
// created; a lock file that cannot be opened is held by none. For a start that
// found the build current.
bool setup_lock_held(const std::string& base);

// What the lock's holder tells at the start of the lock file: its console for
// a later start, and how opening it went, for a look from outside at a start
// that showed none.
struct SetupWindows {
  DWORD pid = 0;
  unsigned long long console = 0;  // the console window's handle; 0 for none
  DWORD console_attempts = 0;      // AllocConsole's attempts
  DWORD console_error = 0;         // its last refusal, or why no console could be had; 0 for none
};

// For a later start: the console that this start, the lock's holder, shows.
void publish_setup_console(const SetupLock& lock, const ConsoleAccount& console);

// What the last holder of base's lock told; pid 0 when nothing whole is there.
SetupWindows read_setup_windows(const std::string& base);

// Brings the running setup of base to the front: its box when it shows one,
// otherwise its console. Does nothing when neither can be found.
void show_running_setup(const std::string& base);
