#pragma once
#include <string>
#include <vector>

#include "pipeline/workspace.h"

// The pieces of the compiler command lines, built once from the workspace.
struct CompileCommands {
  std::string gxx_quoted;    // the C++ compiler, also the link driver
  std::string gcc_quoted;    // the C compiler
  std::string include_opts;  // six " -I" options, each directly followed by a quoted folder
  std::string cxx_opts;      // the C++ options, then include_opts
};

// One compilation unit of step 4.
struct CompileJob {
  std::string source;  // full path of the source
  std::string object;  // obj_dir, a backslash, the source's stem, ".o"
  bool is_c = false;   // compiled with gcc.exe and the C options
};

CompileCommands make_compile_commands(const Workspace& ws);

// Appends one job per path, in list order, all with the same is_c.
void add_jobs(std::vector<CompileJob>& jobs, const std::vector<std::string>& paths, bool is_c,
              const std::string& obj_dir);

// The generated sources, the runtime, then the three library sources.
std::vector<CompileJob> gather_jobs(const Workspace& ws);

// Largest source first; equal sizes keep their gathering order.
void order_jobs(std::vector<CompileJob>& jobs);

// A job's command line, its label in reports, and its log file (named by its index).
std::string compile_command(const CompileCommands& commands, const CompileJob& job);
std::string compile_label(const CompileJob& job);
std::string job_log_path(const std::string& obj_dir, std::size_t index);
