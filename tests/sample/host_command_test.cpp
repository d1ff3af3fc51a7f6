// The path rules of the Winelib toolchain stand-ins: what each Windows argument
// becomes on the host program's command line.
#include <gtest/gtest.h>

#include <set>

#include "sample/toolchain/host_command.h"

namespace {

// Wine's mapping as a default prefix has it: Z: is the host's root, C: the prefix's drive_c.
std::string fake_drive_to_host(const std::string& path) {
  std::string rest = path.substr(3);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return (path[0] == 'C' ? "/prefix/drive_c/" : "/") + rest;
}

FileExists files(const std::set<std::string>& present) {
  return [present](const std::string& path) { return present.count(path) > 0; };
}

const char kToolchainPath[] = "Z:\\games\\Vorn Ü\\toolchain\\gcc\\bin;C:\\windows\\system32;C:\\windows";
const char kGccOfToolchain[] = "Z:\\games\\Vorn Ü\\toolchain\\gcc\\bin\\gcc.exe";

struct ArgumentCase {
  const char* name;
  std::vector<std::string> windows;
  std::vector<std::string> host;
};

void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

class HostArguments : public testing::TestWithParam<ArgumentCase> {};

TEST_P(HostArguments, AreWhatTheHostProgramNeeds) {
  EXPECT_EQ(host_arguments(GetParam().windows, kToolchainPath, fake_drive_to_host, files({kGccOfToolchain})),
            GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, HostArguments,
    testing::Values(
        ArgumentCase{"drive_paths",
                     {"-c", "Z:\\games\\Vorn Ü\\build\\gen\\lifted_001000.cpp", "-o", "C:\\obj\\a b.o"},
                     {"-c", "/games/Vorn Ü/build/gen/lifted_001000.cpp", "-o", "/prefix/drive_c/obj/a b.o"}},
        ArgumentCase{"drive_path_with_forward_slashes", {"Z:/games/x.py"}, {"/games/x.py"}},
        ArgumentCase{"glued_include_and_library_folders",
                     {"-IZ:\\games\\Vorn Ü\\recomp\\runtime", "-LZ:\\games\\Vorn Ü\\recomp\\sdl2\\lib"},
                     {"-I/games/Vorn Ü/recomp/runtime", "-L/games/Vorn Ü/recomp/sdl2/lib"}},
        ArgumentCase{"relative_paths_with_backslashes",
                     {"-Irecomp\\runtime", "recomp\\runtime\\utf8.rc", "-o", "build\\obj\\utf8_res.o"},
                     {"-Irecomp/runtime", "recomp/runtime/utf8.rc", "-o", "build/obj/utf8_res.o"}},
        ArgumentCase{"options_and_words_unchanged",
                     {"-O1", "-w", "-std=c++17", "-Dmain=SDL_main", "-l:libSDL2.dll.a", "-lmingw32", "-static",
                      "-mwindows", "-Wl,--stack,16777216", "-O", "coff", "-I", "--preprocessor-arg=-DRC_INVOKED"},
                     {"-O1", "-w", "-std=c++17", "-Dmain=SDL_main", "-l:libSDL2.dll.a", "-lmingw32", "-static",
                      "-mwindows", "-Wl,--stack,16777216", "-O", "coff", "-I", "--preprocessor-arg=-DRC_INVOKED"}},
        ArgumentCase{"preprocessor_found_along_path_becomes_the_host_compiler",
                     {"--preprocessor=gcc.exe", "--preprocessor-arg=-E"},
                     {"--preprocessor=x86_64-w64-mingw32-gcc-posix", "--preprocessor-arg=-E"}},
        ArgumentCase{"preprocessor_that_stands_in_for_nothing_stays", {"--preprocessor=cpp.exe"},
                     {"--preprocessor=cpp.exe"}}));

TEST(HostArguments, PreprocessorNotAlongPathStaysAsItIs) {
  // The toolchain folder is not on PATH: the host windres then fails to run
  // "gcc.exe", as a Windows windres would.
  EXPECT_EQ(host_arguments({"--preprocessor=gcc.exe"}, "C:\\windows\\system32;C:\\windows", fake_drive_to_host,
                           files({kGccOfToolchain})),
            std::vector<std::string>{"--preprocessor=gcc.exe"});
  EXPECT_EQ(host_arguments({"--preprocessor=gcc.exe"}, kToolchainPath, fake_drive_to_host, files({})),
            std::vector<std::string>{"--preprocessor=gcc.exe"});
}

TEST(FindOnPath, TakesTheFirstFolderThatHoldsTheFile) {
  const FileExists both = files({"C:\\a\\gcc.exe", "C:\\b\\gcc.exe"});
  EXPECT_EQ(find_on_path("gcc.exe", "C:\\a;C:\\b", both), "C:\\a\\gcc.exe");
  EXPECT_EQ(find_on_path("gcc.exe", ";;C:\\b\\;C:\\a", both), "C:\\b\\gcc.exe");
  EXPECT_EQ(find_on_path("gcc.exe", "C:\\c;", both), "");
  EXPECT_EQ(find_on_path("gcc.exe", "", both), "");
}

TEST(HostProgram, NamesTheRealToolBehindEachStandIn) {
  EXPECT_EQ(host_program("python.exe"), "python3");
  EXPECT_EQ(host_program("g++.exe"), "x86_64-w64-mingw32-g++-posix");
  EXPECT_EQ(host_program("gcc.exe"), "x86_64-w64-mingw32-gcc-posix");
  EXPECT_EQ(host_program("windres.exe"), "x86_64-w64-mingw32-windres");
  EXPECT_EQ(host_program("cl.exe"), "");
}

}  // namespace
