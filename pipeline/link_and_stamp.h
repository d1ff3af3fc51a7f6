#pragma once
#include <string>
#include <vector>

#include "pipeline/compile_jobs.h"
#include "pipeline/workspace.h"

// Step 5: the resource object, then the link of vorn.exe from every object in
// compile order. The stamp is deleted between the two, so that only a finished
// link can leave vorn.exe beside a current stamp.
void link_game(const Workspace& ws, const CompileCommands& commands, const std::vector<CompileJob>& jobs);

std::string windres_command(const Workspace& ws);
std::string link_command(const Workspace& ws, const CompileCommands& commands,
                         const std::vector<CompileJob>& jobs);
