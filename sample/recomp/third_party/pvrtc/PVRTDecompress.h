// The sample kit's small stand-in for a PVRTC texture decoder.
#pragma once
#include <cstdint>

// Expands one 32-bit block word into 16 grey pixels.
void pvrt_expand_sample(std::uint32_t block, unsigned char pixels[16]);
