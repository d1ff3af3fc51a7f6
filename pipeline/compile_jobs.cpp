#include "pipeline/compile_jobs.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "launcher/messages.h"
#include "launcher/report.h"
#include "platform/files.h"
#include "platform/process.h"

static std::string file_name_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

CompileCommands make_compile_commands(const Workspace& ws) {
  CompileCommands commands;
  commands.gxx_quoted = quote_path(ws.toolchain_dir + "\\gcc\\bin\\g++.exe");
  commands.gcc_quoted = quote_path(ws.toolchain_dir + "\\gcc\\bin\\gcc.exe");
  const std::string include_dirs[] = {
      ws.recomp_dir + "\\runtime",           ws.gen_dir,
      ws.recomp_dir + "\\third_party\\miniz", ws.recomp_dir + "\\third_party\\pvrtc",
      ws.recomp_dir + "\\third_party\\stb",   ws.recomp_dir + "\\sdl2\\include\\SDL2"};
  for (const std::string& dir : include_dirs) commands.include_opts += " -I" + quote_path(dir);
  commands.cxx_opts = " -O1 -w -std=c++17 -Dmain=SDL_main" + commands.include_opts;
  return commands;
}

void add_jobs(std::vector<CompileJob>& jobs, const std::vector<std::string>& paths, bool is_c,
              const std::string& obj_dir) {
  for (const std::string& path : paths) {
    const std::string name = file_name_of(path);
    const std::string stem = name.substr(0, name.rfind('.'));
    jobs.push_back(CompileJob{path, obj_dir + "\\" + stem + ".o", is_c});
  }
}

std::vector<CompileJob> gather_jobs(const Workspace& ws) {
  std::vector<CompileJob> jobs;
  const std::string third_party = ws.recomp_dir + "\\third_party";
  add_jobs(jobs, list_files(ws.gen_dir + "\\lifted_*.cpp"), false, ws.obj_dir);
  add_jobs(jobs, {ws.gen_dir + "\\bindings.cpp", ws.gen_dir + "\\import_stubs.cpp"}, false, ws.obj_dir);
  add_jobs(jobs, list_files(ws.recomp_dir + "\\runtime\\*.cpp"), false, ws.obj_dir);
  add_jobs(jobs, {third_party + "\\pvrtc\\PVRTDecompress.cpp"}, false, ws.obj_dir);
  add_jobs(jobs, {third_party + "\\miniz\\miniz.c", third_party + "\\stb\\stb_vorbis_impl.c"}, true,
           ws.obj_dir);
  return jobs;
}

// The low 32 bits of the size; a source whose size cannot be read counts as 0
// and fails when it is compiled.
static std::uint32_t source_size(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return data.nFileSizeLow;
}

void order_jobs(std::vector<CompileJob>& jobs) {
  // Each size is read once, so the order stays consistent while the sort runs.
  std::vector<std::pair<std::uint32_t, CompileJob>> sized;
  sized.reserve(jobs.size());
  for (CompileJob& job : jobs) sized.emplace_back(source_size(job.source), std::move(job));
  std::stable_sort(sized.begin(), sized.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i] = std::move(sized[i].second);
}

std::string compile_command(const CompileCommands& commands, const CompileJob& job) {
  const std::string head =
      job.is_c ? commands.gcc_quoted + " -O2 -w" + commands.include_opts : commands.gxx_quoted + commands.cxx_opts;
  return head + " -c " + quote_path(job.source) + " -o " + quote_path(job.object);
}

std::string compile_label(const CompileJob& job) {
  return formatted(kStepCompiling, file_name_of(job.source).c_str());
}

std::string job_log_path(const std::string& obj_dir, std::size_t index) {
  return obj_dir + "\\" + std::to_string(index) + ".log";
}
