#pragma once
// What in-process code writes to standard output, such as report's lines.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "platform/files.h"

// Runs work with file descriptor 1 on the file at path, restores it, and
// returns the file's bytes.
template <typename Work>
std::string captured_stdout(const std::string& path, Work work) {
  std::fflush(stdout);
  const int saved = _dup(1);
  const int file = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0666);
  _dup2(file, 1);
  _close(file);
  work();
  std::fflush(stdout);
  _dup2(saved, 1);
  _close(saved);
  return read_file_text(path);
}
