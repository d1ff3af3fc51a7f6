/* The sample kit's small stand-in for the miniz library: one checksum. */
#ifndef SAMPLE_MINIZ_H
#define SAMPLE_MINIZ_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
/* Adler-32 of LENGTH bytes, continuing from ADLER (1 to start). */
unsigned long mz_adler32(unsigned long adler, const unsigned char* data, size_t length);
#ifdef __cplusplus
}
#endif
#endif
