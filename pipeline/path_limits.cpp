#include "pipeline/path_limits.h"

#include <algorithm>

#include "pipeline/compile_jobs.h"
#include "pipeline/gcc_prefixes.h"
#include "platform/files.h"
#include "reporting/messages.h"
#include "reporting/report.h"

// The longest names the build gives its own files.
static const char* const kLongestOwnFiles[] = {
    "\\build\\gen\\lifted_ffffffff.cpp", "\\build\\obj\\lifted_ffffffff.o", "\\build\\gen\\import_stubs.cpp",
    "\\build\\obj\\99999-9.log",         "\\build\\step-9.log",             "\\build\\extracting.txt",
    "\\build\\build_log.txt",            "\\build\\obj\\finished_jobs.txt", "\\vorn.exe"};
static const char* const kOwnFolders[] = {"\\build", "\\build\\gen", "\\build\\obj", "\\vorn.app"};

void need_file(PathNeeds& needs, const std::string& suffix) {
  needs.longest_file = std::max(needs.longest_file, path_characters(suffix));
}

void need_new_folder(PathNeeds& needs, const std::string& suffix) {
  needs.longest_new_folder = std::max(needs.longest_new_folder, path_characters(suffix));
}

std::size_t longest_base_that_fits(const PathNeeds& needs) {
  const std::size_t for_files = kLongestFilePath - std::min(needs.longest_file, kLongestFilePath);
  const std::size_t for_folders = kLongestNewFolderPath - std::min(needs.longest_new_folder, kLongestNewFolderPath);
  return std::min(for_files, for_folders);
}

PathNeeds build_path_needs(const Workspace& ws, const std::string& base) {
  PathNeeds needs;
  for (const char* file : kLongestOwnFiles) need_file(needs, file);
  for (const char* folder : kOwnFolders) need_new_folder(needs, folder);
  for (const std::string& dir : {ws.recomp_dir, ws.toolchain_dir}) {
    const std::size_t longest = tree_facts(dir).longest_path;
    const std::size_t base_length = path_characters(base);
    if (longest > base_length) needs.longest_file = std::max(needs.longest_file, longest - base_length);
  }
  // A GCC opens its own files through the paths it forms, longer than they lie.
  needs.longest_file = std::max(needs.longest_file, longest_gcc_path(ws.toolchain_dir + "\\gcc", base));
  JobList kit;
  kit.obj_dir = "\\build\\obj";
  add_jobs(kit, list_files(ws.recomp_dir + "\\runtime\\*.cpp"), false);
  add_jobs(kit, {"PVRTDecompress.cpp", "miniz.c", "stb_vorbis_impl.c"}, false);
  for (const CompileJob& job : kit.jobs) need_file(needs, job_object(kit, job));
  return needs;
}

void need_extracted_file(PathNeeds& needs, const std::string& destination, const std::string& base) {
  const std::string suffix = destination.substr(base.size());
  need_file(needs, suffix);
  // Every folder above the file is one make_dirs may create.
  need_new_folder(needs, suffix.substr(0, suffix.rfind('\\')));
}

void require_paths_fit(const PathNeeds& needs, const std::string& base) {
  const std::size_t most = longest_base_that_fits(needs);
  const std::size_t length = path_characters(base);
  if (length <= most) return;
  fail_with_details(kPathTooLong, base.c_str(), length, most);
}
