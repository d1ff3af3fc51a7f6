#include "pipeline/tool_runner.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/process_start.h"
#include "platform/tools_job.h"
#include "reporting/install_folder.h"
#include "reporting/messages.h"
#include "reporting/report.h"

std::string child_output_for_log(const std::string& output) {
  // One pass: a compiler's output can be tens of megabytes of CR LF lines.
  const std::string text(output.c_str());
  std::string result;
  result.reserve(text.size());
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') result += text[i];
  }
  return result;
}

static HANDLE create_file_for_child(const std::string& path) {
  // Inheritable, so that the child can write its output streams into it.
  SECURITY_ATTRIBUTES inheritable = {};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string other_log_path(const std::string& path, int n) {
  const std::string::size_type name = path.rfind('\\') + 1;
  std::string::size_type dot = path.rfind('.');
  if (dot == std::string::npos || dot < name) dot = path.size();
  return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

// The file that takes a child's output.
struct ChildLogFile {
  HANDLE handle = INVALID_HANDLE_VALUE;  // INVALID_HANDLE_VALUE when no name could be created
  std::string path;                      // the path asked for, or the other name used instead
  bool held = false;                     // whether the path asked for was still held after the wait
};

// Creates a log at path into handle, waiting until the tick deadline while
// something may still hold it. A log of the launcher's own that is read-only
// or hidden is written all the same, and made plain: Windows refuses to write
// it anew until it is, Wine writes it as it is. Its attributes are looked at
// only then: under Wine a look at a name that is not there reads the whole folder.
static bool create_log_at(HANDLE& handle, const std::string& path, unsigned long long deadline) {
  const auto create = [&] { return (handle = create_file_for_child(path)) != INVALID_HANDLE_VALUE; };
  if (!create()) {
    if (GetLastError() == ERROR_ACCESS_DENIED) clear_file_attributes(path);
    if (!retry_while_held(path, create, deadline)) return false;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) clear_file_attributes(path);
  return true;
}

// Creates the log at path, waiting a moment while something may still hold it.
// Past the wait, or at once when the path cannot be created for another reason
// (a folder in its place), the first other name that can be created is used,
// each waited for the same way.
static ChildLogFile create_log_file(const std::string& path) {
  constexpr int kOtherNames = 9;
  ChildLogFile log{INVALID_HANDLE_VALUE, path};
  if (create_log_at(log.handle, path, held_file_deadline())) return log;
  log.held = may_be_held(path, GetLastError());
  // An other name is the launcher's own too, and an earlier step's tool may
  // still hold it as that step's log: waited for as the name asked for, within
  // one more wait for all of them.
  const unsigned long long deadline = held_file_deadline();
  for (int n = 1; n <= kOtherNames; ++n) {
    log.path = other_log_path(path, n);
    if (create_log_at(log.handle, log.path, deadline)) return log;
  }
  return ChildLogFile{INVALID_HANDLE_VALUE, path};
}

// The block every tool gets, set once a build; empty before (the launcher's own).
static std::wstring& tool_environment() {
  static std::wstring block;
  return block;
}

void use_tool_environment(const std::wstring& block) { tool_environment() = block; }

LoggedProcess run_logged(const std::string& command_line, const std::string& log_path,
                         const std::string& label) {
  const ChildLogFile log = create_log_file(log_path);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  // One handle for both streams keeps their texts in the order they were written.
  startup.hStdOutput = log.handle;
  startup.hStdError = log.handle;

  std::vector<char> buffer(command_line.begin(), command_line.end());
  buffer.push_back('\0');

  if (BuildLog) {
    // Straight to the log: the echo never reaches the console and is never cut.
    fprintf(BuildLog, kCommandEcho, command_line.c_str());
    fflush(BuildLog);
  }

  LoggedProcess child;
  child.label = label;
  child.log_path = log_path;
  // A child without a log would lose its output, so it is not started.
  if (log.handle == INVALID_HANDLE_VALUE) {
    report(kCannotCreateLog, log_path.c_str());
    report(kCannotStart, command_line.c_str());
    return child;
  }
  if (log.path != log_path) {
    report(log.held ? kLogInUse : kLogNameTaken, log_path.c_str(), log.path.c_str());
    child.log_path = log.path;
  }

  const ToolCreation creation = tool_creation();
  const std::wstring& environment = tool_environment();
  // UTF-16 as read: a narrow block would pass every value through the code page.
  const DWORD unicode = environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT;
  PROCESS_INFORMATION info = {};
  // Checked here, not left to CreateProcessA: Wine would start a line past 65,535 cut short.
  const BOOL started = fits_one_command_line(command_line) &&
                       create_process(buffer.data(), TRUE, CREATE_NO_WINDOW | creation.flags | unicode,
                                      environment.empty() ? nullptr : environment.c_str(), base_dir.c_str(),
                                      startup, info);
  // The child holds its own copy; closing ours keeps later children from inheriting it.
  CloseHandle(log.handle);

  if (started) {
    start_in_tools_job(info, creation);
    CloseHandle(info.hThread);
    child.process = ProcessHandle(info.hProcess);
  } else {
    report(kCannotStart, command_line.c_str());
  }
  return child;
}

int wait_logged(LoggedProcess& child) {
  if (!child.process.handle) return 1;
  WaitForSingleObject(child.process.handle, INFINITE);
  DWORD exit_code = 1;
  if (!GetExitCodeProcess(child.process.handle, &exit_code)) exit_code = 1;
  child.process.close();

  const std::string output = child_output_for_log(read_file_text(child.log_path));
  if (BuildLog && !output.empty()) {
    fputs(output.c_str(), BuildLog);
    fflush(BuildLog);
  }
  child.log_left_behind = !DeleteFileA(child.log_path.c_str());
  if (child.log_left_behind) delete_at_fatal_exit(child.log_path);

  // Exit codes with the top bit set (crashes) read as negative: failures too.
  const int code = static_cast<int>(exit_code);
  if (code != 0) report(kToolFailed, child.label.c_str(), output.c_str());
  return code;
}

std::string step_log_path() { return base_dir + "\\build\\step.log"; }

void run_step(const std::string& command_line, const std::string& label) {
  LoggedProcess child = run_logged(command_line, step_log_path(), label);
  const int code = wait_logged(child);
  // Whatever still held the log when the child ended lets go soon after, and
  // nothing waits for this one step: delete it once it is free.
  if (child.log_left_behind) delete_when_free({child.log_path});
  if (code != 0) fail_with_details(kStepFailed, label.c_str());
}
