// The rounds are unrolled and the message schedule is a window of the last 16
// words, so that the compiler keeps the five state words in registers and
// renames them instead of moving them from round to round.
#include <utility>

#include "platform/sha1_blocks.h"

namespace {

inline std::uint32_t rotate_left(std::uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

inline std::uint32_t load_big_endian(const unsigned char* bytes) {
  return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
         std::uint32_t(bytes[3]);
}

// Word T of the message schedule; from T = 16 on it replaces word T - 16 in the window.
template <int T>
inline std::uint32_t schedule(std::uint32_t w[16]) {
  if constexpr (T >= 16) {
    w[T & 15] = rotate_left(w[(T + 13) & 15] ^ w[(T + 8) & 15] ^ w[(T + 2) & 15] ^ w[T & 15], 1);
  }
  return w[T & 15];
}

// Round T, with the state words named by the caller as they stand in this round.
template <int T>
inline void sha1_round(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d, std::uint32_t& e,
                       std::uint32_t w[16]) {
  std::uint32_t f, k;
  if constexpr (T < 20) {
    f = d ^ (b & (c ^ d));
    k = 0x5a827999;
  } else if constexpr (T < 40) {
    f = b ^ c ^ d;
    k = 0x6ed9eba1;
  } else if constexpr (T < 60) {
    f = (b & c) | (d & (b | c));
    k = 0x8f1bbcdc;
  } else {
    f = b ^ c ^ d;
    k = 0xca62c1d6;
  }
  e += rotate_left(a, 5) + f + k + schedule<T>(w);
  b = rotate_left(b, 30);
}

// Five rounds bring the names back to where they started.
template <int T>
inline void five_rounds(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d, std::uint32_t& e,
                        std::uint32_t w[16]) {
  sha1_round<T>(a, b, c, d, e, w);
  sha1_round<T + 1>(e, a, b, c, d, w);
  sha1_round<T + 2>(d, e, a, b, c, w);
  sha1_round<T + 3>(c, d, e, a, b, w);
  sha1_round<T + 4>(b, c, d, e, a, w);
}

template <int... Group>
inline void eighty_rounds(std::integer_sequence<int, Group...>, std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                          std::uint32_t& d, std::uint32_t& e, std::uint32_t w[16]) {
  (five_rounds<Group * 5>(a, b, c, d, e, w), ...);
}

}  // namespace

void sha1_blocks_portable(std::uint32_t state[5], const unsigned char* blocks, std::size_t count) {
  std::uint32_t h0 = state[0], h1 = state[1], h2 = state[2], h3 = state[3], h4 = state[4];
  for (; count > 0; --count, blocks += 64) {
    std::uint32_t w[16];
    for (int t = 0; t < 16; ++t) w[t] = load_big_endian(blocks + 4 * t);
    std::uint32_t a = h0, b = h1, c = h2, d = h3, e = h4;
    eighty_rounds(std::make_integer_sequence<int, 16>(), a, b, c, d, e, w);
    h0 += a;
    h1 += b;
    h2 += c;
    h3 += d;
    h4 += e;
  }
  state[0] = h0;
  state[1] = h1;
  state[2] = h2;
  state[3] = h3;
  state[4] = h4;
}
