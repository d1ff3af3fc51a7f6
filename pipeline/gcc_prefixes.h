#pragma once
// The paths through which a GCC driver for Windows reaches the files of its
// own install. It forms each search prefix from its own folder and never
// normalises it: g++ in toolchain\gcc\bin opens a header of its target as
//   toolchain\gcc\bin\..\lib\gcc\<target>\<version>\..\..\..\..\<target>\include\...
// and the narrow calls count that whole text against MAX_PATH, not the
// header's own, shorter path.
#include <cstddef>
#include <string>

// The longest path, in path_characters below base, that the GCC driver in
// gcc_dir\bin forms to a file of its install: the target and version are the
// folders of gcc_dir\lib\gcc\<target>\<version>. 0 for a toolchain not laid
// out as GCC's, with no such folder beside bin.
std::size_t longest_gcc_path(const std::string& gcc_dir, const std::string& base);
