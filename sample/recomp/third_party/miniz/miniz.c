/* The sample kit's small stand-in for the miniz library. */
#include "miniz.h"

unsigned long mz_adler32(unsigned long adler, const unsigned char* data, size_t length) {
  unsigned long low = adler & 0xffff, high = adler >> 16;
  for (size_t i = 0; i < length; ++i) {
    low = (low + data[i]) % 65521;
    high = (high + low) % 65521;
  }
  return (high << 16) | low;
}
