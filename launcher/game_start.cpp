#include "launcher/game_start.h"

#include <windows.h>

#include <vector>

#include "launcher/error_box.h"
#include "launcher/install_folder.h"
#include "launcher/messages.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/process_start.h"

std::string game_command_line(const std::string& base, const std::string& game_args) {
  return quote_path(base + "\\vorn.exe") + " " + game_args;
}

int start_game(const std::string& game_args, bool (*clear_tie)(), StartFunction start) {
  const std::string command = game_command_line(base_dir, game_args);
  std::vector<char> buffer(command.begin(), command.end());
  buffer.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  // No inherited handles: the game is independent of the launcher.
  const auto create = [&](DWORD flags) {
    return create_process(buffer.data(), FALSE, flags, nullptr, base_dir.c_str(), startup, info, start) != 0;
  };
  // The fast path ran no tool, so there is no job to leave.
  DWORD flags = tools_job_made() ? CREATE_BREAKAWAY_FROM_JOB : 0;
  bool tied = false;
  const auto attempt = [&] {
    if (create(flags)) return true;
    if (flags == 0 || GetLastError() != ERROR_ACCESS_DENIED) return false;
    // Refused where a job of the launcher's own lets no child break away: the
    // game starts inside, and the tools' job lets go of it first.
    flags = 0;
    tied = !clear_tie();
    return create(0);
  };
  // An antivirus may hold a vorn.exe just linked for a moment: it is waited for as the logs are.
  if (!retry_while_held(base_dir + "\\vorn.exe", attempt, held_file_deadline())) {
    show_error_box(kCannotStartGame);
    return 1;
  }
  CloseHandle(info.hThread);
  // Ended with the launcher otherwise: the launcher stays until the game ends.
  if (tied) WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hProcess);
  return 0;
}
