// The environment of the Winelib stand-ins' host programs: GCC's variables as a
// Windows GCC reads them, from the Windows environment, in host paths.
#include <gtest/gtest.h>

#include "sample/toolchain/host_environment.h"

namespace {

std::string drive_to_host(const std::string& path) {
  std::string rest = path.substr(3);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return (path[0] == 'C' ? "/prefix/drive_c/" : "/") + rest;
}

using Entries = std::vector<std::string>;

}  // namespace

TEST(HostEnvironment, TakesGccsVariablesFromWindowsOnlyAndKeepsTheHostsOthers) {
  const Entries host = {"HOME=/root", "CPATH=/usr/other/include", "LANG=C.UTF-8", "cpath=kept, Unix names have a case",
                        "DISPLAY=:99"};
  const Entries windows = {"=C:=C:\\", "cplus_include_path=Z:\\other gcc \xC3\xBC\\include;;C:\\mingw\\include",
                           "PATH=Z:\\games\\toolchain\\gcc\\bin", "Gcc_Exec_Prefix=C:\\empty\\",
                           "SOURCE_DATE_EPOCH=0", "LIBRARY_PATH=relative\\lib"};
  EXPECT_EQ(host_environment(host, windows, drive_to_host),
            (Entries{"HOME=/root", "cpath=kept, Unix names have a case", "DISPLAY=:99",
                     "CPLUS_INCLUDE_PATH=/other gcc \xC3\xBC/include::/prefix/drive_c/mingw/include",
                     "GCC_EXEC_PREFIX=/prefix/drive_c/empty/", "SOURCE_DATE_EPOCH=0", "LIBRARY_PATH=relative/lib"}));
}

TEST(HostEnvironment, WithoutGccsVariablesOnWindowsTheHostProgramGetsNone) {
  EXPECT_EQ(host_environment({"HOME=/root", "LIBRARY_PATH=/usr/lib/other", "GCC_EXEC_PREFIX=/x/"}, {"TMP=C:\\t"},
                             drive_to_host),
            (Entries{"HOME=/root"}));
}

TEST(LibraryPathOptions, AreTheFoldersOfTheWindowsLibraryPathInOrder) {
  EXPECT_EQ(library_path_options({"HOME=x", "library_path=Z:\\a b\\lib;;C:\\lib"}, drive_to_host),
            (Entries{"-L/a b/lib", "-L/prefix/drive_c/lib"}));
  EXPECT_TRUE(library_path_options({"PATH=Z:\\bin"}, drive_to_host).empty());
}
