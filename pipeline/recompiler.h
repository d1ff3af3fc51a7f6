#pragma once
#include <string>

#include "pipeline/workspace.h"

// Step 3: empties build\gen and runs the two recompiler scripts, one after the other.
void run_recompiler(const Workspace& ws);

// The scripts' command lines; every path quoted, Python in isolated mode.
std::string emit_command(const Workspace& ws);
std::string bindings_command(const Workspace& ws);
