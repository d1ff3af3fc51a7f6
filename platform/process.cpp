#include "platform/process.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "launcher/install_folder.h"
#include "launcher/report.h"
#include "platform/child_job.h"
#include "platform/files.h"
#include "platform/process_start.h"

std::string quote_path(const std::string& path) { return "\"" + path + "\""; }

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

// The how-manyth other name of a log: "-N" before the extension of its file
// name, so build\step.log gives build\step-1.log and obj\3.log obj\3-1.log.
static std::string other_log_path(const std::string& path, int n) {
  const std::string::size_type name = path.rfind('\\') + 1;
  std::string::size_type dot = path.rfind('.');
  if (dot == std::string::npos || dot < name) dot = path.size();
  return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

// Creates the log at path, waiting a moment while something still holds it.
// Past the wait, the first other name that can be created is used instead and
// path names it; INVALID_HANDLE_VALUE when no name can be created.
static HANDLE create_log_file(std::string& path) {
  constexpr int kOtherNames = 9;
  HANDLE log = INVALID_HANDLE_VALUE;
  unsigned long waited_ms = 0;
  if (retry_while_held([&] { return (log = create_file_for_child(path)) != INVALID_HANDLE_VALUE; }, waited_ms)) {
    return log;
  }
  for (int n = 1; n <= kOtherNames; ++n) {
    const std::string other = other_log_path(path, n);
    log = create_file_for_child(other);
    if (log != INVALID_HANDLE_VALUE) {
      path = other;
      return log;
    }
  }
  return INVALID_HANDLE_VALUE;
}

LoggedProcess run_logged(const std::string& command_line, const std::string& log_path,
                         const std::string& label) {
  std::string used_path = log_path;
  HANDLE log = create_log_file(used_path);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  // One handle for both streams keeps their texts in the order they were written.
  startup.hStdOutput = log;
  startup.hStdError = log;

  std::vector<char> buffer(command_line.begin(), command_line.end());
  buffer.push_back('\0');

  if (BuildLog) {
    // Straight to the log: the echo never reaches the console and is never cut.
    fprintf(BuildLog, "> %s\n", command_line.c_str());
    fflush(BuildLog);
  }

  LoggedProcess child;
  child.label = label;
  child.log_path = log_path;
  // A child without a log would lose its output, so it is not started.
  if (log == INVALID_HANDLE_VALUE) {
    report("cannot create log file: %s\n", log_path.c_str());
    report("cannot start: %s\n", command_line.c_str());
    return child;
  }
  if (used_path != log_path) {
    report("log file in use: %s, output captured in %s\n", log_path.c_str(), used_path.c_str());
    child.log_path = used_path;
  }

  PROCESS_INFORMATION info = {};
  const BOOL started = create_process(buffer.data(), TRUE, CREATE_NO_WINDOW | kChildJobFlags, nullptr,
                                      base_dir.c_str(), startup, info);
  // The child holds its own copy; closing ours keeps later children from inheriting it.
  CloseHandle(log);

  if (started) {
    // Into the job before it runs: then none of its code runs outside it.
    run_in_child_job(info);
    CloseHandle(info.hThread);
    child.process = info.hProcess;
  } else {
    report("cannot start: %s\n", command_line.c_str());
  }
  return child;
}

int wait_logged(LoggedProcess& child) {
  if (!child.process) return 1;
  WaitForSingleObject(child.process, INFINITE);
  DWORD exit_code = 1;
  if (!GetExitCodeProcess(child.process, &exit_code)) exit_code = 1;
  CloseHandle(child.process);
  child.process = nullptr;

  const std::string output = child_output_for_log(read_file_text(child.log_path));
  if (BuildLog && !output.empty()) {
    fputs(output.c_str(), BuildLog);
    fflush(BuildLog);
  }
  DeleteFileA(child.log_path.c_str());

  // Exit codes with the top bit set (crashes) read as negative: failures too.
  const int code = static_cast<int>(exit_code);
  if (code != 0) report("\n--- %s failed ---\n%s\n", child.label.c_str(), output.c_str());
  return code;
}

void run_step(const std::string& command_line, const std::string& label) {
  LoggedProcess child = run_logged(command_line, base_dir + "\\build\\step.log", label);
  const bool started = child.process != nullptr;
  const int code = wait_logged(child);
  // Whatever still held the log when the child ended lets go soon after, and
  // nothing waits for this one step: delete it once it is free.
  if (started) delete_when_free({child.log_path});
  if (code != 0) fail_with_details(label + " failed.");
}
