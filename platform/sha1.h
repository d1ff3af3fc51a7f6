#pragma once
#include <string>

#include "platform/sha1_blocks.h"

// SHA-1 of a byte string as 40 lower-case hexadecimal digits, computed with
// the given block function.
std::string sha1_hex(const std::string& bytes, Sha1Blocks blocks);

// SHA-1 of a file's whole content, with the SHA instructions where the CPU has
// them; empty when the file is missing, unreadable or empty (an empty file does
// not yield the digest of the empty message).
std::string sha1_file_hex(const std::string& path);
