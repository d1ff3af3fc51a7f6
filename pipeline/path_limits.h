#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "pipeline/workspace.h"

// The launcher and the compilers use the narrow Win32 calls and declare no
// long paths: every path they form must fit in MAX_PATH, 260 characters with
// the terminating null, and a folder that CreateDirectoryA makes in 248, room
// left for an 8.3 name. The checks know the longest paths before any is formed.

// The longest file path, and the longest path of a new folder, in characters.
inline constexpr std::size_t kLongestFilePath = 259;
inline constexpr std::size_t kLongestNewFolderPath = 247;

// The longest paths a build forms below the install folder, each counted (in
// path_characters) without the install folder itself (a suffix such as "\build\obj\core.o").
struct PathNeeds {
  std::size_t longest_file = 0;
  std::size_t longest_new_folder = 0;
};

// A file, or a folder the build makes, at base_dir + suffix.
void need_file(PathNeeds& needs, const std::string& suffix);
void need_new_folder(PathNeeds& needs, const std::string& suffix);

// The longest install folder path with which every path of needs fits.
std::size_t longest_base_that_fits(const PathNeeds& needs);

// The build's own files and folders: the generated sources and their objects
// named by the rule of the kit (lifted_ + a 32-bit address in 8 hexadecimal
// digits), the compile logs (a job index of up to 5 digits and the other name
// of a held log), the step log, stamp, marker, lock and build log; the objects
// of the kit's sources; every file of the kit and the toolchain as it lies;
// and every file of a GCC install as its driver reaches it (gcc_prefixes.h).
PathNeeds build_path_needs(const Workspace& ws, const std::string& base);

// A file of the archive that step 1 writes, by its destination below app_dir
// (app_dir + "\..."), and every folder above it that it makes.
void need_extracted_file(PathNeeds& needs, const std::string& destination, const std::string& base);

// Ends the build with the box that says the install folder's path is too long,
// when base does not fit needs.
void require_paths_fit(const PathNeeds& needs, const std::string& base);
