/* The sample kit's small stand-in for an Ogg Vorbis decoder. */
#include "stb_vorbis_impl.h"

int stb_vorbis_sample_rate(void) { return 44100; }
