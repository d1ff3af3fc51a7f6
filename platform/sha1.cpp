/*
 * Pads the message in memory, runs the given block function over it and prints the five chaining
 * words as hex. The file variant reads the whole file first and picks the block function by CPU.
 */
#include "platform/sha1.h"

#include <cstdint>
#include <cstdio>

#include "platform/files.h"

std::string sha1_hex(const std::string& bytes, Sha1Blocks blocks) {
  // The padded message: the bytes, 0x80, zeros up to 56 modulo 64, the bit length.
  const std::size_t padded_length = (bytes.size() + 8) / 64 * 64 + 64;
  // 55 bytes pad to 64, but 56 pad to 128, as 0x80 and the length no longer fit.
  std::string message;
  message.reserve(padded_length);  // so the copy is made once, straight into place
  message.append(bytes);
  message.push_back('\x80');
  message.resize(padded_length - 8, '\0');
  const std::uint64_t bit_length = std::uint64_t(bytes.size()) * 8;
  // Highest byte first, as SHA-1 wants.
  for (int shift = 56; shift >= 0; shift -= 8) message.push_back(char(bit_length >> shift));

  std::uint32_t h[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  blocks(h, reinterpret_cast<const unsigned char*>(message.data()), message.size() / 64);

  // 40 digits and the terminating null.
  char text[41];
  snprintf(text, sizeof text, "%08x%08x%08x%08x%08x", (unsigned)h[0], (unsigned)h[1],
           (unsigned)h[2], (unsigned)h[3], (unsigned)h[4]);
  return text;
}

std::string sha1_file_hex(const std::string& path) {
  const std::string content = read_file_text(path);
  if (content.empty()) return "";
  return sha1_hex(content, cpu_has_sha_instructions() ? sha1_blocks_sha_instructions : sha1_blocks_portable);
}
