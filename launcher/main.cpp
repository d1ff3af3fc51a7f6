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
  // One look at the lock: a start that has built the game holds it until it has started the game.
  if (!rebuild_requested && build_is_current() && !setup_lock_held(base_dir)) return start_game(game_args);
  make_dirs(base_dir + "\\build");
  const SetupLock lock = take_setup_lock(base_dir);
  // Another start of this install folder builds, or is about to start the game: it alone starts it.
  if (!lock.ours) {
    show_running_setup(base_dir);
    return 0;
  }
  // Built since this start looked, by the start that held the lock until a moment ago.
  if (!rebuild_requested && build_is_current()) return start_game(game_args);

  open_console();
  publish_setup_console(lock);
  // A log left read-only or hidden is still ours; Windows would not write over it as it stands.
  clear_file_attributes(build_log_path());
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
