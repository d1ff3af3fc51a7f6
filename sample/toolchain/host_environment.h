#pragma once
// The environment in which a stand-in toolchain program runs its host program.
// Under Wine a Winelib program gets the Unix environment Wine was started with,
// not the Windows one the launcher gave it; a Windows GCC reads its variables
// from the Windows one. Pure functions, tested without Wine.
#include <string>
#include <vector>

#include "sample/toolchain/host_command.h"

// The host program's "NAME=value" entries: the host's own (host_entries) less
// GCC's variables, then those of the Windows environment (windows_entries,
// whose names count in any case, as on Windows), named as GCC spells them and
// with their folders as host paths: each folder of a list (';' on Windows,
// ':' on the host), or the one path of GCC_EXEC_PREFIX, TMPDIR and the
// dependency outputs.
std::vector<std::string> host_environment(const std::vector<std::string>& host_entries,
                                          const std::vector<std::string>& windows_entries,
                                          const DriveToHost& drive_to_host);

// What a Windows GCC, which is native, does with LIBRARY_PATH and a cross
// GCC on the host does not: each of its folders as "-L" and a host path, to
// follow the command line's own, as the driver puts them after its -L options.
std::vector<std::string> library_path_options(const std::vector<std::string>& windows_entries,
                                              const DriveToHost& drive_to_host);
