#include "pipeline/workspace.h"

Workspace make_workspace(const std::string& base) {
  Workspace ws;
  ws.build_dir = base + "\\build";
  ws.gen_dir = ws.build_dir + "\\gen";
  ws.obj_dir = ws.build_dir + "\\obj";
  ws.recomp_dir = base + "\\recomp";
  ws.toolchain_dir = base + "\\toolchain";
  ws.app_dir = base + "\\vorn.app";
  ws.game_binary = ws.app_dir + "\\vorn";
  return ws;
}
