#include "pipeline/compile_jobs.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "pipeline/tool_runner.h"
#include "platform/files.h"
#include "reporting/messages.h"
#include "reporting/report.h"

std::vector<std::string> include_folders(const Workspace& ws) {
  return {ws.recomp_dir + "\\runtime",           ws.gen_dir,
          ws.recomp_dir + "\\third_party\\miniz", ws.recomp_dir + "\\third_party\\pvrtc",
          ws.recomp_dir + "\\third_party\\stb",   ws.recomp_dir + "\\sdl2\\include\\SDL2"};
}

CompileCommands make_compile_commands(const Workspace& ws) {
  CompileCommands commands;
  commands.gxx_quoted = quote_path(ws.toolchain_dir + "\\gcc\\bin\\g++.exe");
  commands.gcc_quoted = quote_path(ws.toolchain_dir + "\\gcc\\bin\\gcc.exe");
  for (const std::string& dir : include_folders(ws)) commands.include_opts += " -I" + quote_path(dir);
  commands.cxx_opts = " -O1 -w -std=c++17 -Dmain=SDL_main" + commands.include_opts;
  return commands;
}

// folder ends with its backslash, or is empty for a bare file name.
static void add_job(JobList& list, const std::string& folder, const char* name, bool is_c) {
  if (list.folders.empty() || list.folders.back() != folder) list.folders.push_back(folder);
  CompileJob job;
  job.name = static_cast<std::uint32_t>(list.names.size());
  job.gathered = static_cast<std::uint32_t>(list.jobs.size());
  job.folder = static_cast<std::uint16_t>(list.folders.size() - 1);
  job.is_c = is_c;
  list.names.append(name).push_back('\0');
  list.jobs.push_back(job);
}

void add_jobs(JobList& list, const std::vector<std::string>& paths, bool is_c) {
  for (const std::string& path : paths) {
    const std::string::size_type name = path.rfind('\\') + 1;  // 0 when there is no backslash
    add_job(list, path.substr(0, name), path.c_str() + name, is_c);
  }
}

// The lifted sources in unsigned byte order, as list_files gives them, but
// straight into the list: a game has thousands.
static void add_lifted_jobs(JobList& list, const std::string& gen_dir) {
  const std::size_t first = list.jobs.size();
  const std::string folder = gen_dir + "\\";
  for_each_file(folder + "lifted_*.cpp", [&](const char* name) { add_job(list, folder, name, false); });
  // strcmp compares as unsigned char; a prefix sorts before its longer forms.
  const auto by_name = [&](const CompileJob& a, const CompileJob& b) {
    return std::strcmp(&list.names[a.name], &list.names[b.name]) < 0;
  };
  std::sort(list.jobs.begin() + static_cast<std::ptrdiff_t>(first), list.jobs.end(), by_name);
  for (std::size_t i = first; i < list.jobs.size(); ++i) list.jobs[i].gathered = static_cast<std::uint32_t>(i);
}

JobList gather_jobs(const Workspace& ws) {
  JobList list;
  list.obj_dir = ws.obj_dir;
  const std::string third_party = ws.recomp_dir + "\\third_party";
  add_lifted_jobs(list, ws.gen_dir);
  add_jobs(list, {ws.gen_dir + "\\bindings.cpp", ws.gen_dir + "\\import_stubs.cpp"}, false);
  add_jobs(list, list_files(ws.recomp_dir + "\\runtime\\*.cpp"), false);
  add_jobs(list, {third_party + "\\pvrtc\\PVRTDecompress.cpp"}, false);
  add_jobs(list, {third_party + "\\miniz\\miniz.c", third_party + "\\stb\\stb_vorbis_impl.c"}, true);
  return list;
}

// The low 32 bits of the size; a source whose size cannot be read counts as 0
// and fails when it is compiled.
static std::uint32_t source_size(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return data.nFileSizeLow;
}

void order_jobs(JobList& list) {
  // Each size is read once, so the order stays consistent while the sort runs.
  for (CompileJob& job : list.jobs) job.size = source_size(job_source(list, job));
  // In place, with gathering order deciding between equal sizes: no copy of the list.
  std::sort(list.jobs.begin(), list.jobs.end(), [](const CompileJob& a, const CompileJob& b) {
    return a.size != b.size ? a.size > b.size : a.gathered < b.gathered;
  });
}

std::string object_file_name(const std::string& source_name) {
  return source_name.substr(0, source_name.rfind('.')) + ".o";
}

const char* job_file_name(const JobList& list, const CompileJob& job) { return &list.names[job.name]; }

std::string job_source(const JobList& list, const CompileJob& job) {
  return list.folders[job.folder] + job_file_name(list, job);
}

std::string job_object(const JobList& list, const CompileJob& job) {
  return list.obj_dir + "\\" + object_file_name(job_file_name(list, job));
}

std::string compile_command(const CompileCommands& commands, const JobList& list, const CompileJob& job) {
  const std::string head =
      job.is_c ? commands.gcc_quoted + " -O2 -w" + commands.include_opts : commands.gxx_quoted + commands.cxx_opts;
  return head + " -c " + quote_path(job_source(list, job)) + " -o " + quote_path(job_object(list, job));
}

std::string compile_label(const JobList& list, const CompileJob& job) {
  return formatted(kStepCompiling, job_file_name(list, job));
}

std::string job_log_path(const std::string& obj_dir, std::size_t index) {
  return obj_dir + "\\" + std::to_string(index) + ".log";
}
