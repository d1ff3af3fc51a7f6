#include "launcher/startup.h"

#include <windows.h>

#include <cstring>

#include "build_settings.h"
#include "launcher/console.h"
#include "launcher/folder_checks.h"
#include "launcher/game_start.h"
#include "pipeline/build_game.h"
#include "pipeline/stamp.h"
#include "platform/files.h"
#include "reporting/install_folder.h"
#include "reporting/messages.h"
#include "reporting/report.h"

bool take_rebuild_option(std::string& args) {
  const std::string::size_type at = args.find(kRebuildOption);
  if (at == std::string::npos) return false;
  args.erase(at, std::strlen(kRebuildOption));
  return true;
}

bool build_is_current() {
  const Workspace ws = make_workspace(base_dir);
  return path_exists(base_dir + "\\vorn.exe") && path_exists(ws.game_binary) && stamp_file_is_current(ws);
}

int launch(std::string game_args, SetupLockTaker take_lock, const ConsoleCalls& console_calls) {
  base_dir = find_base_dir();
  const bool rebuild_requested = take_rebuild_option(game_args);
  // One look at the lock: a start that has built the game holds it until it has started the game.
  if (!rebuild_requested && build_is_current() && !setup_lock_held(base_dir)) return start_game(game_args);
  make_dirs(base_dir + "\\build");
  const SetupLock lock = take_lock(base_dir);
  // Another start of this install folder builds, or is about to start the game: it alone starts it.
  if (!lock.ours) {
    show_running_setup(base_dir);
    return 0;
  }
  // Built since this start looked, by the start that held the lock until a moment ago.
  if (!rebuild_requested && build_is_current()) return start_game(game_args);

  require_buildable_install_folder();
  const ConsoleAccount console = open_console(console_calls);
  publish_setup_console(lock, console);
  // Minutes of a build with nothing on the screen look like a launcher that hangs: none without its window.
  if (!console.opened) fail_with_details(kSetupWindowUnavailable, console.error);
  // A log left read-only or hidden is still ours; Windows would not write over it as it stands.
  clear_file_attributes(build_log_path());
  BuildLog = fopen(build_log_path().c_str(), "w");
  report(kBanner, kLauncherVersion);
  if (rebuild_requested) {
    // Windows deletes no read-only file; a read-only vorn.exe is the launcher's own all the same.
    clear_file_attributes(base_dir + "\\vorn.exe");
    DeleteFileA((base_dir + "\\vorn.exe").c_str());
  }

  build_game(rebuild_requested);

  if (BuildLog) fclose(BuildLog);
  BuildLog = nullptr;
  Sleep(1500);
  close_console();
  return start_game(game_args);
}
