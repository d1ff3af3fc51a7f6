#include "platform/sha1.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

Sha1Stream sha1_begin_with(Sha1Blocks blocks) {
  Sha1Stream stream;
  stream.blocks = blocks;
  return stream;
}

Sha1Stream sha1_begin() {
  return sha1_begin_with(cpu_has_sha_instructions() ? sha1_blocks_sha_instructions : sha1_blocks_portable);
}

void sha1_add(Sha1Stream& stream, const void* bytes, std::size_t count) {
  const unsigned char* in = static_cast<const unsigned char*>(bytes);
  stream.total_bytes += count;
  if (stream.pending_bytes > 0) {
    const std::size_t take = std::min(count, sizeof stream.pending - stream.pending_bytes);
    std::memcpy(stream.pending + stream.pending_bytes, in, take);
    stream.pending_bytes += take;
    in += take;
    count -= take;
    if (stream.pending_bytes < sizeof stream.pending) return;
    stream.blocks(stream.state, stream.pending, 1);
    stream.pending_bytes = 0;
  }
  // Whole blocks straight from the caller's bytes: no copy.
  stream.blocks(stream.state, in, count / 64);
  std::memcpy(stream.pending, in + count / 64 * 64, count % 64);
  stream.pending_bytes = count % 64;
}

std::string sha1_end_hex(Sha1Stream& stream) {
  // The padding: 0x80, zeros up to 56 modulo 64, the length in bits, big-endian.
  const std::uint64_t bit_length = stream.total_bytes * 8;
  unsigned char tail[72] = {0x80};
  const std::size_t zeros = (119 - stream.pending_bytes) % 64;
  for (int i = 0; i < 8; ++i) tail[1 + zeros + i] = static_cast<unsigned char>(bit_length >> (56 - 8 * i));
  sha1_add(stream, tail, 1 + zeros + 8);

  const std::uint32_t* h = stream.state;
  char text[41];
  snprintf(text, sizeof text, "%08x%08x%08x%08x%08x", (unsigned)h[0], (unsigned)h[1], (unsigned)h[2],
           (unsigned)h[3], (unsigned)h[4]);
  return text;
}

std::string sha1_hex(const std::string& bytes, Sha1Blocks blocks) {
  Sha1Stream stream = sha1_begin_with(blocks);
  sha1_add(stream, bytes.data(), bytes.size());
  return sha1_end_hex(stream);
}

// The stream of a file's whole content; false when it cannot be opened or read to its end.
static bool digest_file(const std::string& path, Sha1Stream& stream) {
  // Shared for writing and deleting: a look at a file must not stand in the way
  // of whoever writes or removes it next.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // 1 MiB a read: under Wine each read is a call into the server's world, and
  // fewer, larger ones keep the digest at the speed of the block function. Not
  // filled with zeros: only the pages that a file's reads reach are ever touched.
  constexpr DWORD kPiece = 1 << 20;
  thread_local const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kPiece]);
  stream = sha1_begin();
  DWORD got = 0;
  bool whole = true;
  while ((whole = ReadFile(file, buffer.get(), kPiece, &got, nullptr) != 0) && got > 0) {
    sha1_add(stream, buffer.get(), got);
  }
  CloseHandle(file);
  return whole;
}

std::string sha1_file_hex(const std::string& path) {
  Sha1Stream stream;
  if (!digest_file(path, stream) || stream.total_bytes == 0) return "";
  return sha1_end_hex(stream);
}

bool sha1_of_file(const std::string& path, std::string& hex) {
  Sha1Stream stream;
  if (!digest_file(path, stream)) return false;
  hex = sha1_end_hex(stream);
  return true;
}
