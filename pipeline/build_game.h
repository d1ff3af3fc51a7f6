#pragma once
#include <cstdint>
#include <string>

// The five-step first-time build; returns only when every step has succeeded.
// A forced build keeps nothing of an earlier one but vorn.app.
void build_game(bool forced);

// PATH with the compiler folder at its head.
std::string path_with_compilers(const std::string& toolchain_dir, const std::string& old_path);

// Whole seconds between two millisecond ticks; one wrap of the counter is harmless.
unsigned long elapsed_seconds(std::uint32_t start_tick, std::uint32_t end_tick);
