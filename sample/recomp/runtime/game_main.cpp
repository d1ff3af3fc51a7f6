// The sample game's entry point. Compiled with -Dmain=SDL_main, so this main
// is called by libSDL2main's WinMain in the linked GUI program.
#include <windows.h>

#include <cstdio>
#include <string>

#include "SDL.h"
#include "include/vorn_runtime.h"

namespace {

std::string report_text(int argc, char** argv) {
  char line[160];
  std::string text = "Vorn (sample game)\n";
  std::snprintf(line, sizeof line, "arguments: %d\n", argc - 1);
  text += line;
  for (int i = 1; i < argc; ++i) text += "  " + std::to_string(i) + ": [" + argv[i] + "]\n";
  std::snprintf(line, sizeof line, "GetACP: %u\nentered through SDL2main: %s\n", GetACP(),
                SDL_MainWasEntered() ? "yes" : "no");
  text += line;
  std::snprintf(line, sizeof line, "lifted code: %d functions, checksum 0x%08x\n", kLiftedCount,
                static_cast<unsigned>(run_lifted_code()));
  text += line;
  text += library_line();
  std::snprintf(line, sizeof line, "process: %lu\n", GetCurrentProcessId());
  return text + line;
}

// Written whole under another name first, so a reader never sees half of it.
void write_report(const std::string& text) {
  std::FILE* file = std::fopen("vorn-report.partial", "wb");
  if (!file) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  MoveFileExA("vorn-report.partial", "vorn-report.txt", MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string text = report_text(argc, argv);
  write_report(text);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("Vorn (sample game)", 560, 240, text.c_str());
  if (!window) return 1;
  SDL_RunWindow(window);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
