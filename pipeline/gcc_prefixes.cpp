#include "pipeline/gcc_prefixes.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"

namespace {

// A folder of a GCC install, below the install's root (the folder that holds
// bin), as it lies and as the driver spells it. whole_tree: the driver opens
// files at any depth below it (headers, its compilers, its own libraries);
// otherwise only those directly in it (where it looks for a library or a
// program by name).
struct GccFolder {
  std::string lies;
  std::string spelled;
  bool whole_tree;
};

// The folders that the driver of target and version reaches, spelled by GCC's rules.
std::vector<GccFolder> gcc_folders(const std::string& target, const std::string& version) {
  const std::string machine = "\\gcc\\" + target + "\\" + version;
  // The driver's own folder, then the way from the configured bindir to the
  // configured lib\gcc and libexec\gcc (make_relative_prefix), then the
  // target and version; the driver hands it to the compiler as -iprefix.
  const std::string exec = "bin\\..\\lib" + machine;
  // From there four folders up to the install's root, as TOOLDIR_BASE_PREFIX
  // and the relocated include folders climb.
  const std::string root = exec + "\\..\\..\\..\\..";
  return {
      {"lib" + machine, exec, true},
      {"libexec" + machine, "bin\\..\\libexec" + machine, true},
      {"include", root + "\\include", true},
      {target + "\\include", root + "\\" + target + "\\include", true},
      {target + "\\bin", root + "\\" + target + "\\bin", false},
      {target + "\\lib", root + "\\" + target + "\\lib", false},
      // STANDARD_STARTFILE_PREFIX: three folders up, to lib.
      {"lib", exec + "\\..\\..\\..", false},
  };
}

// What the longest path of a file below dir adds to dir's own, its backslash
// included; 0 when there is none.
std::size_t longest_below(const std::string& dir, bool whole_tree) {
  if (whole_tree) {
    const std::size_t longest = tree_facts(dir).longest_path;
    return longest ? longest - path_characters(dir) : 0;
  }
  std::size_t longest = 0;
  for_each_file(dir + "\\*", [&](const char* name) { longest = std::max(longest, 1 + path_characters(name)); });
  return longest;
}

}  // namespace

std::size_t longest_gcc_path(const std::string& gcc_dir, const std::string& base) {
  const std::size_t root = path_characters(gcc_dir) - path_characters(base);
  const std::string compilers = gcc_dir + "\\lib\\gcc";
  std::size_t longest = 0;
  for_each_folder(compilers + "\\*", [&](const char* target) {
    for_each_folder(compilers + "\\" + target + "\\*", [&](const char* version) {
      for (const GccFolder& folder : gcc_folders(target, version)) {
        const std::size_t below = longest_below(gcc_dir + "\\" + folder.lies, folder.whole_tree);
        if (below) longest = std::max(longest, root + 1 + path_characters(folder.spelled) + below);
      }
    });
  });
  return longest;
}
