#pragma once
#include <string>
#include <vector>

// File-system helpers. None of them reports anything: a failure shows only in
// its effect (a missing folder, an empty list, an empty text).

// Creates path and every missing folder above it; '\' and '/' both separate.
void make_dirs(const std::string& path);

// Deletes everything below dir, then dir itself; what cannot be deleted stays.
void remove_tree(const std::string& dir);

// Full paths of the files matching a wildcard pattern, in ascending byte order.
std::vector<std::string> list_files(const std::string& pattern);

// The whole content of a file, raw bytes; empty when missing or unreadable.
std::string read_file_text(const std::string& path);

// Whether anything, a file or a folder, exists at path.
bool path_exists(const std::string& path);
