#pragma once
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

// What a link that does not fit one command line hands g++ in a response file:
// the resource object, then the jobs' objects in compile order, each relative to
// base_dir. Relative, the names stay ASCII (g++ reads the file's bytes in its
// own code page, not as UTF-8) and short.
std::vector<std::string> link_objects(const Workspace& ws, const JobList& list);

// build\obj\link_objects.rsp, the response file of such a link.
std::string response_file_path(const Workspace& ws);

// The link with "@" and the response file's relative path in place of the objects.
std::string link_command_through_file(const Workspace& ws, const CompileCommands& commands);
