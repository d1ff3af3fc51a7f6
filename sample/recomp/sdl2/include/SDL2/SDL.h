/* The sample kit's stand-in for SDL2: just enough of a window library for the
   sample game, written for this sample. Not the real library. */
#ifndef SAMPLE_SDL_H
#define SAMPLE_SDL_H

#include "SDL_main.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef SAMPLE_SDL_BUILDING
#define SAMPLE_SDL_API __declspec(dllexport)
#else
#define SAMPLE_SDL_API __declspec(dllimport)
#endif

typedef struct SDL_Window SDL_Window;

#define SDL_INIT_VIDEO 0x20u

SAMPLE_SDL_API int SDL_Init(unsigned int flags);
SAMPLE_SDL_API void SDL_Quit(void);
/* A window of the given client size, centred, showing TEXT (UTF-8, lines
   separated by '\n'). */
SAMPLE_SDL_API SDL_Window* SDL_CreateWindow(const char* title, int width, int height, const char* text);
/* Runs the window until the player closes it. */
SAMPLE_SDL_API void SDL_RunWindow(SDL_Window* window);
SAMPLE_SDL_API void SDL_DestroyWindow(SDL_Window* window);

/* Set by libSDL2main's WinMain before it calls SDL_main: 1 when the game came
   in through it, 0 when its own main was the entry point. */
SAMPLE_SDL_API void SDL_MarkMainEntered(void);
SAMPLE_SDL_API int SDL_MainWasEntered(void);

#ifdef __cplusplus
}
#endif

#endif
