#include "pipeline/link_and_stamp.h"

#include "launcher/install_folder.h"
#include "launcher/report.h"
#include "pipeline/stamp.h"
#include "platform/files.h"
#include "platform/process.h"

std::string windres_command(const Workspace& ws) {
  // Relative paths: every child runs in base_dir.
  return quote_path(ws.toolchain_dir + "\\gcc\\bin\\windres.exe") +
         " --preprocessor=gcc.exe --preprocessor-arg=-E --preprocessor-arg=-xc"
         " --preprocessor-arg=-DRC_INVOKED -Irecomp\\runtime recomp\\runtime\\utf8.rc"
         " -O coff -o build\\obj\\utf8_res.o";
}

std::string link_command(const Workspace& ws, const CompileCommands& commands,
                         const std::vector<CompileJob>& jobs) {
  std::string command = commands.gxx_quoted + " -o " + quote_path(base_dir + "\\vorn.exe");
  command += " " + quote_path(ws.obj_dir + "\\utf8_res.o");
  for (const CompileJob& job : jobs) command += " " + quote_path(job.object);
  command += " -L" + quote_path(ws.recomp_dir + "\\sdl2\\lib");
  command +=
      " -lmingw32 -lSDL2main -l:libSDL2.dll.a -lopengl32 -lpsapi -static -mwindows"
      " -Wl,--stack,16777216";
  return command;
}

void link_game(const Workspace& ws, const CompileCommands& commands, const std::vector<CompileJob>& jobs) {
  report("Step 5/5: linking vorn.exe\n");
  run_step(windres_command(ws), "embedding manifest");
  // Only now: a failed windres leaves the old game startable, while a link that
  // is cut off leaves no stamp to vouch for the vorn.exe it half wrote.
  if (!remove_stamp(ws)) fail_with_details("linking failed.");
  // A read-only vorn.exe (restored from a backup, copied from a disc) is the
  // launcher's own too: Windows lets the link replace it only once it is plain.
  clear_file_attributes(base_dir + "\\vorn.exe");
  run_step(link_command(ws, commands, jobs), "linking");
}
