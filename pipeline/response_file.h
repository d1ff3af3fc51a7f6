#pragma once
// GCC's response files ("@file"): what g++ reads in place of arguments.
#include <string>
#include <vector>

// The text of a response file that GCC reads back as exactly ARGS: each argument
// on a line of its own, with every blank, quote and backslash escaped by a
// backslash, as GCC's own writer does, and an empty one as "". A path as it stands would lose its
// backslashes: GCC takes each as an escape of the next character.
std::string response_file_text(const std::vector<std::string>& args);
