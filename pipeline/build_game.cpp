#include "pipeline/build_game.h"

#include <windows.h>

#include "pipeline/compile_jobs.h"
#include "pipeline/disk_room.h"
#include "pipeline/game_data.h"
#include "pipeline/link_and_stamp.h"
#include "pipeline/parallel_compile.h"
#include "pipeline/recompiler.h"
#include "pipeline/stamp.h"
#include "pipeline/tool_environment.h"
#include "pipeline/tool_runner.h"
#include "pipeline/version_check.h"
#include "pipeline/workspace.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "reporting/install_folder.h"
#include "reporting/messages.h"
#include "reporting/report.h"

std::string path_with_compilers(const std::string& toolchain_dir, const std::string& old_path) {
  return toolchain_dir + "\\gcc\\bin;" + old_path;
}

unsigned long elapsed_seconds(std::uint32_t start_tick, std::uint32_t end_tick) {
  return static_cast<std::uint32_t>(end_tick - start_tick) / 1000;
}

// Every child, and after the build the game, finds the compilers first;
// windres needs this to run gcc.exe as its preprocessor.
static void put_compilers_on_path(const Workspace& ws) {
  set_variable("PATH", path_with_compilers(ws.toolchain_dir, variable_value("PATH")));
}

void build_game(bool forced) {
  const Workspace ws = make_workspace(base_dir);
  const std::uint32_t start_tick = GetTickCount();
  put_compilers_on_path(ws);
  // Once for the whole build: the tools see the launcher's environment, with the
  // compilers on PATH, less GCC's variables; the game later gets all of it.
  use_tool_environment(environment_block(without_compiler_variables(environment_entries())));

  const GameData game_data = acquire_game_data(ws);
  check_game_version(ws);
  // Only now: a vorn.app that step 2 refuses never sits under a current stamp.
  write_stamp_back(ws, game_data.stamp);
  require_room_to_build(ws);
  run_recompiler(ws);
  const CompileCommands commands = make_compile_commands(ws);
  const JobList jobs = compile_all(ws, commands, forced);
  link_game(ws, commands, jobs);
  write_stamp(ws);

  remove_tree(ws.obj_dir);
  remove_tree(ws.gen_dir);
  // A step log held past the wait sent the later steps to another name, and
  // nothing has tried it since: a successful build leaves none.
  delete_when_free({step_log_path()});
  report(kDone, elapsed_seconds(start_tick, GetTickCount()));
}
