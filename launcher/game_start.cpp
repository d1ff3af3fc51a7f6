#include "launcher/game_start.h"

#include <windows.h>

#include <vector>

#include "launcher/error_box.h"
#include "launcher/install_folder.h"
#include "platform/process.h"
#include "platform/process_start.h"

std::string game_command_line(const std::string& base, const std::string& game_args) {
  return quote_path(base + "\\vorn.exe") + " " + game_args;
}

int start_game(const std::string& game_args) {
  const std::string command = game_command_line(base_dir, game_args);
  std::vector<char> buffer(command.begin(), command.end());
  buffer.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  // No inherited handles: the game is independent of the launcher.
  if (!create_process(buffer.data(), FALSE, 0, nullptr, base_dir.c_str(), startup, info)) {
    show_error_box("Could not start vorn.exe.");
    return 1;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 0;
}
