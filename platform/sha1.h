#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sha1_blocks.h"

// A SHA-1 digest taken over bytes that come in pieces: only the last partial
// block is held, so a file of any size is hashed in a buffer of fixed size.
struct Sha1Stream {
  std::uint32_t state[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  unsigned char pending[64] = {};
  std::size_t pending_bytes = 0;
  std::uint64_t total_bytes = 0;
  Sha1Blocks blocks = nullptr;
};

// With the SHA instructions where the CPU has them.
Sha1Stream sha1_begin();
Sha1Stream sha1_begin_with(Sha1Blocks blocks);
void sha1_add(Sha1Stream& stream, const void* bytes, std::size_t count);
// The digest as 40 lower-case hexadecimal digits; the stream is spent.
std::string sha1_end_hex(Sha1Stream& stream);

// SHA-1 of a byte string as 40 lower-case hexadecimal digits, computed with
// the given block function.
std::string sha1_hex(const std::string& bytes, Sha1Blocks blocks);

// SHA-1 of a file's whole content, read in pieces; empty when the file is
// missing, unreadable or empty (an empty file does not yield the digest of the
// empty message).
std::string sha1_file_hex(const std::string& path);

// The same for a file that may be empty: the digest of all its bytes, the empty
// message's for an empty file; false when the file cannot be opened or read to its end.
bool sha1_of_file(const std::string& path, std::string& hex);
