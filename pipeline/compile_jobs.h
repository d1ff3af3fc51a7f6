#pragma once
#include <cstdint>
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

// One compilation unit of step 4. A game has thousands, all kept for the link,
// so a job holds no path of its own: its list holds the few folders and the
// file names, and job_source and job_object make the paths when they are needed.
struct CompileJob {
  std::uint32_t name = 0;      // where the source's file name begins in JobList::names
  std::uint32_t size = 0;      // the source's size (low 32 bits), once order_jobs has read it
  std::uint32_t gathered = 0;  // the job's place in gathering order
  std::uint16_t folder = 0;    // the source's folder, an index into JobList::folders
  bool is_c = false;           // compiled with gcc.exe and the C options
};

// The jobs of a build and the texts they share.
struct JobList {
  std::string obj_dir;               // where every object goes
  std::vector<std::string> folders;  // the sources' folders, each with its closing backslash
  std::string names;                 // the sources' file names, each followed by a zero byte
  std::vector<CompileJob> jobs;      // in gathering order, or compile order once ordered
};

// The six folders of the compilers' " -I" options, in their order; every job's
// source lies in one of them.
std::vector<std::string> include_folders(const Workspace& ws);

CompileCommands make_compile_commands(const Workspace& ws);

// Appends one job per path, in list order, all with the same is_c.
void add_jobs(JobList& list, const std::vector<std::string>& paths, bool is_c);

// The generated sources (the lifted ones in byte order), the runtime, then the
// three library sources.
JobList gather_jobs(const Workspace& ws);

// Largest source first; equal sizes keep their gathering order.
void order_jobs(JobList& list);

// A source's object file name: its stem and ".o".
std::string object_file_name(const std::string& source_name);

const char* job_file_name(const JobList& list, const CompileJob& job);
std::string job_source(const JobList& list, const CompileJob& job);
std::string job_object(const JobList& list, const CompileJob& job);

// A job's command line, its label in reports, and its log file (named by its index).
std::string compile_command(const CompileCommands& commands, const JobList& list, const CompileJob& job);
std::string compile_label(const JobList& list, const CompileJob& job);
std::string job_log_path(const std::string& obj_dir, std::size_t index);
