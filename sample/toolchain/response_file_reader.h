#pragma once
// A response file read from the disk as a Windows-hosted g++ reads it.
#include <string>

#include "sample/toolchain/gcc_response_files.h"

// The code page in which the stand-ins take a response file's bytes: a Windows
// g++ without a UTF-8 manifest reads them in its ANSI code page, 1252 on a Western
// Windows, so UTF-8 letters arrive as other letters and their files are not found.
inline constexpr unsigned kResponseFileCodePage = 1252;

// Reads the response file at the Windows path NAME (UTF-8, relative to the
// current folder) and gives its bytes, taken in kResponseFileCodePage, as UTF-8.
ResponseFileRead read_response_file(const std::string& name, std::string& bytes);
