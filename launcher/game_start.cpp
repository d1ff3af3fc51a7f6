#include "launcher/game_start.h"

#include <windows.h>

#include <vector>

#include "launcher/error_box.h"
#include "launcher/install_folder.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/process_start.h"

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
  // No inherited handles: the game is independent of the launcher. An antivirus
  // may hold a vorn.exe just linked for a moment: it is waited for as the logs are.
  const auto started = [&] {
    return create_process(buffer.data(), FALSE, 0, nullptr, base_dir.c_str(), startup, info, start) != 0;
  };
  if (!retry_while_held(base_dir + "\\vorn.exe", started, held_file_deadline())) {
    show_error_box("Could not start vorn.exe.");
    return 1;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 0;
}
