// SHA-1 with the CPU's SHA instructions (SHA-NI). Only this file is compiled for
// those instructions; the choice is made at run time, so the launcher still runs
// on CPUs without them.
#include <cpuid.h>
#include <immintrin.h>

#include <utility>

#include "platform/sha1_blocks.h"

#define VORN_SHA_TARGET __attribute__((target("sha,sse4.1")))

namespace {

// Rounds 4G to 4G + 3, G = 0 to 19, as FIPS 180-4 (6.1.2) has them:
// - sha1rnds4 runs them with function G / 5: Ch for rounds 0-19, Parity, Maj, Parity.
// - Their words W[4G..4G+3] are in message[G % 4]. Group 0 adds E to its words;
//   each later group's E is the A of four rounds before rotated by 30, which
//   sha1nexte takes from the abcd kept in e[G % 2] and adds to the words; the
//   current abcd is kept in e[(G + 1) % 2] for the next group.
// - W[t] = ROTL1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]) for groups 4 to 19, four words
//   at a time in the slot that group uses: sha1msg1 in group G - 3 gives
//   W[t-16] ^ W[t-14], the XOR in group G - 2 adds W[t-8], and sha1msg2 in group
//   G - 1 adds W[t-3] and rotates.
template <int G>
VORN_SHA_TARGET inline void four_rounds(__m128i& abcd, __m128i e[2], __m128i message[4]) {
  if constexpr (G == 0) {
    e[0] = _mm_add_epi32(e[0], message[0]);
  } else {
    e[G % 2] = _mm_sha1nexte_epu32(e[G % 2], message[G % 4]);
  }
  e[(G + 1) % 2] = abcd;
  if constexpr (G >= 3 && G <= 18) message[(G + 1) % 4] = _mm_sha1msg2_epu32(message[(G + 1) % 4], message[G % 4]);
  abcd = _mm_sha1rnds4_epu32(abcd, e[G % 2], G / 5);
  if constexpr (G >= 1 && G <= 16) message[(G + 3) % 4] = _mm_sha1msg1_epu32(message[(G + 3) % 4], message[G % 4]);
  if constexpr (G >= 2 && G <= 17) message[(G + 2) % 4] = _mm_xor_si128(message[(G + 2) % 4], message[G % 4]);
}

template <int... G>
VORN_SHA_TARGET inline void eighty_rounds(std::integer_sequence<int, G...>, __m128i& abcd, __m128i e[2],
                                          __m128i message[4]) {
  (four_rounds<G>(abcd, e, message), ...);
}

}  // namespace

VORN_SHA_TARGET void sha1_blocks_sha_instructions(std::uint32_t state[5], const unsigned char* blocks,
                                                  std::size_t count) {
  // Message words are big-endian; abcd holds A in its highest lane.
  const __m128i byte_order = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1b);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; count > 0; --count, blocks += 64) {
    const __m128i abcd_before = abcd, e_before = e0;
    __m128i message[4];
    for (int i = 0; i < 4; ++i) {
      message[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byte_order);
    }
    __m128i e[2] = {e0, e0};
    eighty_rounds(std::make_integer_sequence<int, 20>(), abcd, e, message);
    // After round 79, e[0] holds the abcd of round 76, whose A rotated is the new E.
    e0 = _mm_sha1nexte_epu32(e[0], e_before);
    abcd = _mm_add_epi32(abcd, abcd_before);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

bool cpu_has_sha_instructions() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  if (!(ecx & bit_SSE4_1) || !(ecx & bit_SSSE3)) return false;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  return (ebx & bit_SHA) != 0;
}
