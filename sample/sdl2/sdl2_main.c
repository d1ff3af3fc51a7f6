/* The sample kit's stand-in libSDL2main.a: the GUI entry point that the C
   runtime's main calls in a -mwindows program. It notes that the game came in
   this way, then calls the game's main, which -Dmain=SDL_main renamed. */
#include "SDL.h"

#include <stdlib.h>
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
  (void)instance;
  (void)previous;
  (void)command_line;
  (void)show;
  SDL_MarkMainEntered();
  return SDL_main(__argc, __argv);
}
