#include "pipeline/recompiler.h"

#include "pipeline/tool_runner.h"
#include "platform/files.h"
#include "reporting/messages.h"
#include "reporting/report.h"

static std::string python_script(const Workspace& ws, const std::string& script) {
  return quote_path(ws.toolchain_dir + "\\python\\python.exe") + " -I " +
         quote_path(ws.recomp_dir + "\\tools\\" + script);
}

std::string emit_command(const Workspace& ws) {
  return python_script(ws, "emit.py") + " " + quote_path(ws.game_binary) + " " + quote_path(ws.gen_dir);
}

std::string bindings_command(const Workspace& ws) {
  return python_script(ws, "gen_bindings.py") + " " + quote_path(ws.game_binary) + " " +
         quote_path(ws.gen_dir) + " " + quote_path(ws.recomp_dir + "\\runtime");
}

void run_recompiler(const Workspace& ws) {
  report(kStep3Header);
  // No generated file of an earlier run may reach the compilers.
  empty_folder(ws.gen_dir);
  run_step(emit_command(ws), kStepEmit);
  run_step(bindings_command(ws), kStepBindings);
}
