// VornRuckwall.exe: starts the built game at once, or builds it first.
#include <windows.h>

#include <string>

#include "build_settings.h"
#include "launcher/console.h"
#include "launcher/game_start.h"
#include "launcher/install_folder.h"
#include "launcher/report.h"
#include "launcher/setup_lock.h"
#include "launcher/startup.h"
#include "pipeline/build_game.h"
#include "platform/files.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_tail, int) {
  base_dir = find_base_dir();
  std::string game_args = command_tail ? command_tail : "";
  const bool rebuild_requested = take_rebuild_option(game_args);
  if (!rebuild_requested && build_is_current()) return start_game(game_args);
  // Another start of this install folder is building: it alone builds and starts the game.
  if (!take_setup_lock(base_dir)) {
    show_running_setup(base_dir);
    return 0;
  }

  open_console();
  publish_setup_console(base_dir);
  make_dirs(base_dir + "\\build");
  BuildLog = fopen(build_log_path().c_str(), "w");
  report("Vorn Ruckwall recomp %s - building the game from your copy\n\n", kLauncherVersion);
  if (rebuild_requested) DeleteFileA((base_dir + "\\vorn.exe").c_str());

  build_game();

  if (BuildLog) fclose(BuildLog);
  BuildLog = nullptr;
  Sleep(1500);
  close_console();
  return start_game(game_args);
}
