// The sample game's runtime: the state that the lifted ARM code works on, and
// what the generated sources and the runtime sources give each other.
#pragma once
#include <cstdint>
#include <string>

// gen_bindings.py checks the runtime it generates for against this number.
#define VORN_ABI_VERSION 3

struct Cpu {
  std::uint32_t r[16];
  std::uint32_t memory[256];
};

using LiftedFunction = std::uint32_t (*)(Cpu&);

struct LiftedEntry {
  std::uint32_t address;
  LiftedFunction run;
};

// Written by gen_bindings.py into bindings.cpp: every lifted function.
extern const LiftedEntry kLiftedFunctions[];
extern const int kLiftedCount;
// Written by gen_bindings.py into import_stubs.cpp: the calls the game makes
// into the system, answered by the runtime.
std::uint32_t call_import(Cpu& cpu, std::uint32_t id);

inline std::uint32_t rotate_left(std::uint32_t value, unsigned count) {
  count &= 31;
  return count ? (value << count) | (value >> (32 - count)) : value;
}
inline std::uint32_t load(const Cpu& cpu, std::uint32_t address) { return cpu.memory[address & 255]; }
inline void store(Cpu& cpu, std::uint32_t address, std::uint32_t value) { cpu.memory[address & 255] = value; }

// Runs every lifted function once, in address order, on one Cpu; the result
// is a checksum of the final state.
std::uint32_t run_lifted_code();
// One line on the three libraries of the kit, each asked for a small result.
std::string library_line();
