#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "pipeline/compile_jobs.h"
#include "pipeline/workspace.h"

// Step 5: the resource object, then the link of vorn.exe from every object in
// compile order. The stamp is deleted between the two, so that only a finished
// link can leave vorn.exe beside a current stamp.
void link_game(const Workspace& ws, const CompileCommands& commands, const JobList& list);

std::string windres_command(const Workspace& ws);

// The link with every object on the command line by its full, quoted path.
std::string link_command(const Workspace& ws, const CompileCommands& commands,
                         const JobList& list);

// A path below base_dir relative to it (every child runs there); any other path as it is.
std::string relative_to_base(const std::string& path);

// GCC's driver hands collect2 a longer line than its own, and collect2 hands ld
// about the same: beside the objects it adds its plugin, lto-wrapper, crt objects
// and library folders, each by a path that begins with the driver's own folder.
// Measured with MinGW-w64 GCC 12 from install folders of several depths (-v and
// the children's argument lists): 1,483 characters and 8 such paths more than
// the driver's own line, each path quoted where the folder has a blank. The
// margin: twice that (a toolchain built for Windows may list more library
// folders, longer version folders and a longer path to ld), and MAX_PATH for the
// temporary folder that names the plugin's resolution file.
inline constexpr std::size_t kLinkDriverAddedCharacters = 1483;
inline constexpr std::size_t kLinkDriverAddedPaths = 8;
inline constexpr std::size_t kLinkDriverMargin = 2;
inline constexpr std::size_t kTemporaryFolderRoom = 260;

// The most that collect2 and ld may get on their command lines for a link whose
// g++ line is LINE, in UTF-16 characters: LINE and what the driver adds, with the margin.
std::size_t linker_line_length(const Workspace& ws, const std::string& line);

// What a link that does not fit one command line hands g++ in a response file:
// the resource object, then the jobs' objects in compile order, each relative to
// base_dir. Relative, the names stay ASCII (g++ reads the file's bytes in its
// own code page, not as UTF-8) and short.
std::vector<std::string> link_objects(const Workspace& ws, const JobList& list);

// build\obj\link_objects.rsp, the response file of such a link.
std::string response_file_path(const Workspace& ws);

// The link with "@" and the response file's relative path in place of the objects,
// and the output and the SDL2 library folder relative too. GCC's driver writes the
// -L and the objects into response files of its own for collect2, and collect2
// writes -o into one for ld, each read as bytes in the reader's code page, which
// may not be the writer's; relative, nothing the launcher gives carries the
// install folder's letters.
// A link that fits keeps its full paths: on a command line the letters reach every
// child through UTF-16, as the driver's own paths beside them do.
std::string link_command_through_file(const Workspace& ws, const CompileCommands& commands);
