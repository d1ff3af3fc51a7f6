// The sample kit's small stand-in for a PVRTC texture decoder.
#include "PVRTDecompress.h"

void pvrt_expand_sample(std::uint32_t block, unsigned char pixels[16]) {
  const unsigned char low = static_cast<unsigned char>(block & 0xff);
  const unsigned char high = static_cast<unsigned char>(block >> 24);
  for (int i = 0; i < 16; ++i) {
    const unsigned weight = (block >> (2 * i)) & 3;
    pixels[i] = static_cast<unsigned char>((low * (3 - weight) + high * weight) / 3);
  }
}
