/* The sample kit's stand-in for SDL2: the game's entry point. Sources are
   compiled with -Dmain=SDL_main, so the game's main becomes SDL_main, which
   libSDL2main's WinMain calls. */
#ifndef SAMPLE_SDL_MAIN_H
#define SAMPLE_SDL_MAIN_H

#ifdef __cplusplus
extern "C"
#endif
int SDL_main(int argc, char** argv);

#endif
