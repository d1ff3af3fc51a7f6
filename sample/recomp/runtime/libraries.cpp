// The kit's three small libraries, each asked for one result, so the sample
// game shows that they were compiled and linked.
#include <cstdio>

#include "PVRTDecompress.h"
#include "miniz.h"
#include "stb_vorbis_impl.h"
#include "include/vorn_runtime.h"

std::string library_line() {
  static const unsigned char kText[] = "Vorn Ruckwall";
  unsigned char pixels[16] = {};
  pvrt_expand_sample(0x1b2c3d4eu, pixels);
  unsigned pixel_sum = 0;
  for (unsigned char p : pixels) pixel_sum += p;
  char line[160];
  std::snprintf(line, sizeof line, "libraries: adler32 0x%08lx, pvrtc %u, vorbis rate %d\n",
                mz_adler32(1, kText, sizeof kText - 1), pixel_sum, stb_vorbis_sample_rate());
  return line;
}
