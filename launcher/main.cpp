// VornRuckwall.exe: starts the built game at once, or builds it first.
#include <windows.h>

#include "launcher/setup_lock.h"
#include "launcher/startup.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_tail, int) {
  return launch(command_tail ? command_tail : "", take_setup_lock);
}
