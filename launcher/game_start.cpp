#include "launcher/game_start.h"

#include <windows.h>

#include <vector>

#include "pipeline/tool_runner.h"
#include "platform/files.h"
#include "platform/process_start.h"
#include "reporting/error_box.h"
#include "reporting/install_folder.h"
#include "reporting/messages.h"

std::string game_command_line(const std::string& base, const std::string& game_args) {
  return quote_path(base + "\\vorn.exe") + " " + game_args;
}

int start_game(const std::string& game_args, StartFunction start) {
  const std::string command = game_command_line(base_dir, game_args);
  std::vector<char> buffer(command.begin(), command.end());
  buffer.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  // Decided from the jobs, not from a refusal: no job refuses this breakaway,
  // so a denial is an antivirus's, and is waited for as a held vorn.exe is.
  const DWORD flags = game_creation_flags();
  // No inherited handles: the game is independent of the launcher.
  const auto attempt = [&] {
    return create_process(buffer.data(), FALSE, flags, nullptr, base_dir.c_str(), startup, info, start) != 0;
  };
  if (!retry_while_held(base_dir + "\\vorn.exe", attempt, held_file_deadline())) {
    show_error_box(kCannotStartGame);
    return 1;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 0;
}
