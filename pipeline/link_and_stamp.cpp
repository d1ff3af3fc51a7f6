#include "pipeline/link_and_stamp.h"

#include "pipeline/response_file.h"
#include "pipeline/stamp.h"
#include "pipeline/tool_runner.h"
#include "platform/files.h"
#include "reporting/install_folder.h"
#include "reporting/messages.h"
#include "reporting/report.h"

std::string windres_command(const Workspace& ws) {
  // Relative paths: every child runs in base_dir.
  return quote_path(ws.toolchain_dir + "\\gcc\\bin\\windres.exe") +
         " --preprocessor=gcc.exe --preprocessor-arg=-E --preprocessor-arg=-xc"
         " --preprocessor-arg=-DRC_INVOKED -Irecomp\\runtime recomp\\runtime\\utf8.rc"
         " -O coff -o build\\obj\\utf8_res.o";
}

// The link command line: GAME is the output, OBJECTS the objects (each preceded
// by a blank), SDL2_LIB the folder of the SDL2 libraries.
static std::string link_command_with(const CompileCommands& commands, const std::string& game,
                                     const std::string& objects, const std::string& sdl2_lib) {
  return commands.gxx_quoted + " -o " + quote_path(game) + objects + " -L" + quote_path(sdl2_lib) +
         " -lmingw32 -lSDL2main -l:libSDL2.dll.a -lopengl32 -lpsapi -static -mwindows"
         " -Wl,--stack,16777216";
}

static std::string game_path() { return base_dir + "\\vorn.exe"; }
static std::string sdl2_lib_path(const Workspace& ws) { return ws.recomp_dir + "\\sdl2\\lib"; }

std::string link_command(const Workspace& ws, const CompileCommands& commands,
                         const JobList& list) {
  std::string objects = " " + quote_path(ws.obj_dir + "\\utf8_res.o");
  for (const CompileJob& job : list.jobs) objects += " " + quote_path(job_object(list, job));
  return link_command_with(commands, game_path(), objects, sdl2_lib_path(ws));
}

std::size_t linker_line_length(const Workspace& ws, const std::string& line) {
  // Each of the driver's paths begins with its folder, quoted where that holds a blank.
  const std::size_t driver_folder = utf16_length(ws.toolchain_dir + "\\gcc\\bin") + 2;
  return utf16_length(line) +
         kLinkDriverMargin * (kLinkDriverAddedCharacters + kLinkDriverAddedPaths * driver_folder) +
         kTemporaryFolderRoom;
}

std::string relative_to_base(const std::string& path) {
  const std::string head = base_dir + "\\";
  return path.compare(0, head.size(), head) == 0 ? path.substr(head.size()) : path;
}

std::vector<std::string> link_objects(const Workspace& ws, const JobList& list) {
  std::vector<std::string> objects = {relative_to_base(ws.obj_dir + "\\utf8_res.o")};
  for (const CompileJob& job : list.jobs) objects.push_back(relative_to_base(job_object(list, job)));
  return objects;
}

std::string response_file_path(const Workspace& ws) { return ws.obj_dir + "\\link_objects.rsp"; }

std::string link_command_through_file(const Workspace& ws, const CompileCommands& commands) {
  return link_command_with(commands, relative_to_base(game_path()), " @" + relative_to_base(response_file_path(ws)),
                           relative_to_base(sdl2_lib_path(ws)));
}

// The link command for these jobs: the objects on the command line where the
// lines of collect2 and ld fit one too, otherwise in the response file, which
// goes into the log as it is written.
static std::string prepared_link_command(const Workspace& ws, const CompileCommands& commands,
                                         const JobList& list) {
  const std::string whole = link_command(ws, commands, list);
  if (linker_line_length(ws, whole) <= kLongestCommandLine) return whole;
  const std::string path = response_file_path(ws);
  const std::string text = response_file_text(link_objects(ws, list));
  if (!write_file_to_disk(path, text)) {
    report(kCannotWriteResponseFile, path.c_str());
    fail_with_details(kStepFailed, kStepLinking);
  }
  if (BuildLog) {
    fprintf(BuildLog, kResponseFileInLog, relative_to_base(path).c_str());
    fputs(text.c_str(), BuildLog);
    fflush(BuildLog);
  }
  return link_command_through_file(ws, commands);
}

void link_game(const Workspace& ws, const CompileCommands& commands, const JobList& list) {
  report(kStep5Header);
  run_step(windres_command(ws), kStepManifest);
  // Only now: a failed windres leaves the old game startable, while a link that
  // is cut off leaves no stamp to vouch for the vorn.exe it half wrote.
  if (!remove_stamp(ws)) fail_with_details(kStepFailed, kStepLinking);
  // A read-only vorn.exe (restored from a backup, copied from a disc) is the
  // launcher's own too: Windows lets the link replace it only once it is plain.
  clear_file_attributes(game_path());
  run_step(prepared_link_command(ws, commands, list), kStepLinking);
}
