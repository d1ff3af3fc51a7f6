#pragma once
#include <cstddef>
#include <cstdint>

// The SHA-1 compression function run over COUNT consecutive 64-byte blocks,
// updating the five chaining words H0..H4 in place.
using Sha1Blocks = void (*)(std::uint32_t state[5], const unsigned char* blocks, std::size_t count);

// Plain C++, for every CPU.
void sha1_blocks_portable(std::uint32_t state[5], const unsigned char* blocks, std::size_t count);

// With the CPU's SHA instructions; only where cpu_has_sha_instructions().
void sha1_blocks_sha_instructions(std::uint32_t state[5], const unsigned char* blocks, std::size_t count);

// Whether this CPU has the SHA instructions and the SSE4.1 and SSSE3 ones that
// the accelerated path uses beside them.
bool cpu_has_sha_instructions();
