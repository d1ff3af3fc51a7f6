#pragma once
// The sample game as a test sees it once a launcher has started it: what it
// wrote into vorn-report.txt, and its window closed as a player closes it.
#include <windows.h>

#include <string>
#include <vector>

struct SampleGame {
  bool started = false;
  std::vector<std::string> args;
  std::string code_page;
  std::string through_sdl2main;
  std::string lifted;  // the number of lifted functions it ran
  DWORD pid = 0;
};

// Waits up to 30 s for BASE\vorn-report.txt and reads it.
SampleGame wait_for_sample_game(const std::string& base);
// Closes the sample game's window; its exit code, or -1 when it did not end.
int close_sample_game(const SampleGame& game);
