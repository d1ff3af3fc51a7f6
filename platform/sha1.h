#pragma once
#include <string>

// SHA-1 of a byte string as 40 lower-case hexadecimal digits.
std::string sha1_hex(const std::string& bytes);

// SHA-1 of a file's whole content; empty when the file is missing, unreadable
// or empty (an empty file does not yield the digest of the empty message).
std::string sha1_file_hex(const std::string& path);
