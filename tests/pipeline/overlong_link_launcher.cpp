// A test-only build of step 5 whose link cannot be made short enough for one
// Windows command line: its link driver comes with 70,000 characters of options
// (past the 65,535 beyond which Wine would start the line cut short), which no
// response file takes off the line (only the objects go there). As the launcher
// does, it opens the console and the build log, then runs the step.
// Copied into an install folder as VornRuckwall.exe.
#include <windows.h>

#include <string>

#include "launcher/console.h"
#include "pipeline/link_and_stamp.h"
#include "platform/files.h"
#include "reporting/install_folder.h"
#include "reporting/report.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  base_dir = find_base_dir();
  make_dirs(base_dir + "\\build\\obj");
  open_console();
  BuildLog = fopen(build_log_path().c_str(), "w");
  const Workspace ws = make_workspace(base_dir);
  CompileCommands commands = make_compile_commands(ws);
  commands.gxx_quoted += " -Wl,--defsym,long_option=" + std::string(70000, '1');
  JobList list;
  list.obj_dir = ws.obj_dir;
  add_jobs(list, {ws.gen_dir + "\\lifted_a.cpp"}, false);
  link_game(ws, commands, list);
  return 0;
}
