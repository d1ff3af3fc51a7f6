/* The sample kit's small stand-in for an Ogg Vorbis decoder. */
#ifndef SAMPLE_STB_VORBIS_H
#define SAMPLE_STB_VORBIS_H
#ifdef __cplusplus
extern "C" {
#endif
/* The sample rate of the sample game's music, in Hz. */
int stb_vorbis_sample_rate(void);
#ifdef __cplusplus
}
#endif
#endif
