#pragma once
#include <string>

#include "platform/process_start.h"

// A started child process.
struct LoggedProcess {
  ProcessHandle process;         // none when the child never started, and after wait_logged
  std::string label;             // the command's short name in failure reports
  std::string log_path;          // the file that holds the child's standard output and error:
                                 // the one asked for, or the other name used while that was held
  bool log_left_behind = false;  // set by wait_logged when its one delete of the log failed
};

// The environment block (environment_block) that every child started from now
// on gets; until it is set they get the launcher's own.
void use_tool_environment(const std::wstring& block);

// Starts a child with both output streams in a fresh log file, base_dir as its
// current folder and no window; returns at once, and echoes the command to BuildLog.
// A command line that does not fit one Windows command line is not started.
// A log file that something still holds is waited for a moment, then replaced
// by another name beside it; a child for which no log can be made is not started.
LoggedProcess run_logged(const std::string& command_line, const std::string& log_path,
                         const std::string& label);

// Waits for the child, copies its output into BuildLog, deletes the log file (one
// try: a log still held stays, log_left_behind says so, and the fatal exit
// tries it again) and reports a failure; the
// exit code (1 at once for a child that never started).
int wait_logged(LoggedProcess& child);

// base_dir + "\build\step.log", the log of every step that run_step runs.
std::string step_log_path();

// Runs one command to its end with build\step.log as its log, deleted once nothing
// holds it any more; ends the build when the command fails.
void run_step(const std::string& command_line, const std::string& label);

// The nth other name of a log, used while the log itself is held: "-N" before
// the extension of its file name, so build\step.log gives build\step-1.log and
// obj\3.log obj\3-1.log; a dot in a folder's name is no extension.
std::string other_log_path(const std::string& path, int n);

// A child's output as it goes into the text-mode build log: up to the first zero
// byte, with CR LF turned into LF so that the log stores CR LF, not CR CR LF.
std::string child_output_for_log(const std::string& output);
