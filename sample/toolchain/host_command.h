#pragma once
// How a stand-in toolchain program turns the Windows command line it was given
// into the command line of the host program it runs. Pure functions, so the
// rules are tested without Wine's drive mapping.
#include <functional>
#include <string>
#include <vector>

// The host path of a Windows path that begins with a drive ("Z:\x" or "Z:/x").
using DriveToHost = std::function<std::string(const std::string& windows_path)>;
// Whether a file exists at a Windows path.
using FileExists = std::function<bool(const std::string& windows_path)>;

// The host program that a stand-in named NAME (its file name in lower case,
// such as "g++.exe") runs; empty for a name it does not stand in for.
std::string host_program(const std::string& name);

// Whether the program that a stand-in named NAME stands for reads "@file" arguments.
bool reads_response_files(const std::string& name);

// A drive path through drive_to_host; any other path keeps its place and gets
// forward slashes, so a relative one resolves against the same current folder.
std::string host_path(const std::string& windows_path, const DriveToHost& drive_to_host);

// The first folder of a PATH value (folders separated by ';', empty ones
// skipped) that holds NAME, as the Windows path of the file; empty when none does.
std::string find_on_path(const std::string& name, const std::string& path_value, const FileExists& exists);

// The host's arguments for the Windows arguments ARGS (without the program):
//   --preprocessor=NAME  NAME is looked up along PATH_VALUE, as a Windows
//                        program finds it, and becomes the host program it
//                        stands in for; when it is not found it stays as it is,
//                        so the host tool fails to run it as a Windows one would;
//   -IDIR, -LDIR         the glued folder becomes a host path;
//   other options        unchanged;
//   anything else        a host path when it begins with a drive or holds a
//                        backslash; unchanged otherwise.
std::vector<std::string> host_arguments(const std::vector<std::string>& args, const std::string& path_value,
                                        const DriveToHost& drive_to_host, const FileExists& exists);
