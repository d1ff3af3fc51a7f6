#pragma once
#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

// A child's process handle, owned: closed when the record goes, so it moves
// and is never copied.
struct ProcessHandle {
  void* handle = nullptr;  // null for no process

  ProcessHandle() = default;
  explicit ProcessHandle(void* process) : handle(process) {}
  ProcessHandle(ProcessHandle&& other) noexcept : handle(other.handle) { other.handle = nullptr; }
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  ~ProcessHandle() { close(); }

  // Closes the handle now; the record then holds none.
  void close();
};

// The path between double quotes; nothing inside is escaped.
std::string quote_path(const std::string& path);

// The longest command line that Windows starts: 32,767 UTF-16 characters with
// the terminating null. Under Wine a longer one is refused too, up to 65,535;
// past that its length wraps and the child gets a line cut short.
inline constexpr std::size_t kLongestCommandLine = 32766;

// The length of a UTF-8 text in UTF-16 characters, as CreateProcessA passes it on.
std::size_t utf16_length(const std::string& text);

// Whether a command line is short enough for Windows to start it.
bool fits_one_command_line(const std::string& command_line);

// A function with CreateProcessA's parameters, so that a test can stand in for it.
using StartFunction = BOOL(WINAPI*)(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID,
                                    LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION);

// Each attempt places the new process's memory afresh, so a few are plenty.
inline constexpr int kStartAttempts = 4;
inline constexpr DWORD kStartRetryPauseMs = 20;

// Whether a refused start is worth another attempt: only ERROR_INTERNAL_ERROR,
// the new process having died before it ran any of its code (under Wine its
// loader now and then cannot map the shared user data page at its fixed
// address, which address-space randomisation left to the loader's heap). Every
// other refusal stays what it is.
bool start_worth_retry(DWORD error);

// How a start went: the attempts made and the error of the last refused one (0: none refused).
struct StartTries {
  int attempts = 0;
  DWORD last_error = 0;
};

// Runs start, a call that tells whether it succeeded and leaves its error for
// GetLastError, until it succeeds, is refused with an error not worth a retry,
// or kStartAttempts have been made, kStartRetryPauseMs apart. Every start of a
// process goes through it: a child's, and the console host's that AllocConsole
// starts. On failure GetLastError is the last refusal's error again.
bool start_with_retries(const std::function<bool()>& start, StartTries& tries);

// CreateProcessA (or start) with no separate program name and no security
// attributes, retried by start_with_retries. environment is a block of narrow
// entries, or of UTF-16 ones with CREATE_UNICODE_ENVIRONMENT in flags; null for
// the caller's own.
BOOL create_process(char* command_line, BOOL inherit_handles, DWORD flags, const void* environment,
                    const char* current_dir, STARTUPINFOA& startup, PROCESS_INFORMATION& info,
                    StartFunction start = CreateProcessA);
