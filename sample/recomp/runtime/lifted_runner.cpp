// Runs the lifted ARM code of the sample game.
#include "include/vorn_runtime.h"

std::uint32_t run_lifted_code() {
  Cpu cpu = {};
  for (std::uint32_t i = 0; i < 256; ++i) cpu.memory[i] = i * 0x9e3779b9u;
  std::uint32_t checksum = 0;
  for (int i = 0; i < kLiftedCount; ++i) {
    checksum = rotate_left(checksum, 5) ^ kLiftedFunctions[i].run(cpu) ^ kLiftedFunctions[i].address;
  }
  for (std::uint32_t value : cpu.r) checksum = rotate_left(checksum, 3) + value;
  return checksum;
}
