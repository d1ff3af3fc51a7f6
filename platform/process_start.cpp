#include "platform/process_start.h"

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  if (this != &other) {
    close();
    handle = other.handle;
    other.handle = nullptr;
  }
  return *this;
}

void ProcessHandle::close() {
  if (handle) CloseHandle(handle);
  handle = nullptr;
}

std::string quote_path(const std::string& path) { return "\"" + path + "\""; }

std::size_t utf16_length(const std::string& text) {
  std::size_t length = 0;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // A lead byte or an ASCII byte begins a character; a four-byte one becomes a surrogate pair.
    if ((byte & 0xC0) != 0x80) length += byte >= 0xF0 ? 2 : 1;
  }
  return length;
}

bool fits_one_command_line(const std::string& command_line) {
  return utf16_length(command_line) <= kLongestCommandLine;
}

bool start_worth_retry(DWORD error) { return error == ERROR_INTERNAL_ERROR; }

bool start_with_retries(const std::function<bool()>& start, StartTries& tries) {
  for (;;) {
    ++tries.attempts;
    if (start()) return true;
    tries.last_error = GetLastError();
    if (!start_worth_retry(tries.last_error) || tries.attempts >= kStartAttempts) break;
    Sleep(kStartRetryPauseMs);
  }
  SetLastError(tries.last_error);
  return false;
}

BOOL create_process(char* command_line, BOOL inherit_handles, DWORD flags, const void* environment,
                    const char* current_dir, STARTUPINFOA& startup, PROCESS_INFORMATION& info, StartFunction start) {
  StartTries tries;
  return start_with_retries(
      [&] {
        return start(nullptr, command_line, nullptr, nullptr, inherit_handles, flags, const_cast<void*>(environment),
                     current_dir, &startup, &info) != 0;
      },
      tries);
}
