#pragma once
// How a Windows-hosted GCC (its driver, and binutils' tools) reads "@file"
// arguments: libiberty's expandargv and buildargv. Pure functions, shared by the
// sample toolchain's wrapper and the test harness's stand-in tool, so that
// neither reads a response file more kindly than g++ does.
#include <functional>
#include <string>
#include <vector>

// The arguments in a response file's bytes, read as GCC on Windows reads them:
// the C runtime's text mode (CR LF becomes LF, Ctrl+Z ends the file), up to the
// first zero byte; nothing for a file of white space only; otherwise split at
// white space outside quotes, where '...' and "..." group and lose their quotes
// and a backslash, inside quotes too, stands for the character after it. So
// C:\a\b reads as C:ab.
std::vector<std::string> gcc_file_arguments(const std::string& bytes);

enum class ResponseFileRead { read, unreadable, folder };
// Reads the response file NAME (relative to the current folder) into bytes.
using ReadResponseFile = std::function<ResponseFileRead(const std::string& name, std::string& bytes)>;

struct ResponseFileExpansion {
  std::vector<std::string> args;
  std::string error;  // GCC's words when it stops instead ("@-file refers to a directory"); empty otherwise
};

// ARGS (without the program) with every "@name" replaced by the arguments of its
// file, and those in turn, as GCC does. An "@name" whose file cannot be read
// stays as it is; one that names a folder, or a 2,000th "@", stops GCC.
ResponseFileExpansion expand_response_files(const std::vector<std::string>& args, const ReadResponseFile& read);
