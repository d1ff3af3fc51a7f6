#pragma once
// Checks shared by the pipeline tests: what the journal and the build log say
// about the compile step, and screen text that wraps at the console's width.
#include <string>
#include <vector>

#include "tests/harness/harness.h"

// N on this machine: the compilers the launcher may run at once here.
int compilers_here();

// The starts of compile jobs (a tool given "-c"), in journal order.
std::vector<ToolStart> compile_starts(const std::string& base);
// The starts of one tool (python.exe, windres.exe...), in journal order.
std::vector<ToolStart> starts_of(const std::string& base, const std::string& tool);
// The link: the g++.exe start whose -o names vorn.exe, by its full path or relative
// to the install folder; empty args when there was none.
ToolStart link_start(const std::string& base);
// The longest g++ link line that goes without a response file from the install folder
// BASE: the 32,766 characters of one Windows command line less what GCC 12's driver was
// measured to add for collect2 (1,483 characters and 8 quoted paths of its own
// folder), twice, and 260 for the temporary folder.
std::size_t longest_link_line_without_file(const std::string& base);
// The source after "-c" of a compile start.
std::string compiled_source(const ToolStart& start);

// Whether every start in the journal has its end.
bool every_tool_ended(const std::string& base);

// Writes COUNT runtime sources named PREFIX + index (three digits) + ".cpp", of BYTES each.
void add_runtime_sources(const std::string& base, const std::string& prefix, int count, std::size_t bytes);
