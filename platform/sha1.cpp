#include "platform/sha1.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/files.h"

static std::uint32_t rotate_left(std::uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

static void compress_block(std::uint32_t h[5], const unsigned char* block) {
  std::uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    w[t] = (std::uint32_t(block[4 * t]) << 24) | (std::uint32_t(block[4 * t + 1]) << 16) |
           (std::uint32_t(block[4 * t + 2]) << 8) | std::uint32_t(block[4 * t + 3]);
  }
  for (int t = 16; t < 80; ++t) w[t] = rotate_left(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  // One loop per round function, so that each runs without a branch.
  auto step = [&](std::uint32_t f, std::uint32_t k, std::uint32_t word) {
    const std::uint32_t next = rotate_left(a, 5) + f + e + k + word;
    e = d;
    d = c;
    c = rotate_left(b, 30);
    b = a;
    a = next;
  };
  for (int t = 0; t < 20; ++t) step((b & c) | (~b & d), 0x5a827999, w[t]);
  for (int t = 20; t < 40; ++t) step(b ^ c ^ d, 0x6ed9eba1, w[t]);
  for (int t = 40; t < 60; ++t) step((b & c) | (b & d) | (c & d), 0x8f1bbcdc, w[t]);
  for (int t = 60; t < 80; ++t) step(b ^ c ^ d, 0xca62c1d6, w[t]);
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

std::string sha1_hex(const std::string& bytes) {
  std::vector<unsigned char> message;
  message.reserve(bytes.size() + 72);  // the padded length, so the copy is made once
  message.assign(bytes.begin(), bytes.end());
  message.push_back(0x80);
  while (message.size() % 64 != 56) message.push_back(0);
  const std::uint64_t bit_length = std::uint64_t(bytes.size()) * 8;
  for (int shift = 56; shift >= 0; shift -= 8) message.push_back((unsigned char)(bit_length >> shift));

  std::uint32_t h[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  for (std::size_t at = 0; at < message.size(); at += 64) compress_block(h, &message[at]);

  char text[41];
  snprintf(text, sizeof text, "%08x%08x%08x%08x%08x", (unsigned)h[0], (unsigned)h[1],
           (unsigned)h[2], (unsigned)h[3], (unsigned)h[4]);
  return text;
}

std::string sha1_file_hex(const std::string& path) {
  const std::string content = read_file_text(path);
  if (content.empty()) return "";
  return sha1_hex(content);
}
