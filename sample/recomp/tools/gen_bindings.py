#!/usr/bin/env python3
"""The sample kit's recompiler, second pass: binds the lifted functions.

Usage: gen_bindings.py VORN GEN_DIR RUNTIME_DIR

Writes GEN_DIR/bindings.cpp, the table of every function that emit.py lifted
into GEN_DIR, and GEN_DIR/import_stubs.cpp, the system calls of the sample
game. Both are written for the runtime in RUNTIME_DIR, whose ABI version they
check at compile time.
"""
import glob
import os
import re
import sys

IMPORTS = ["clock", "random", "read_input", "play_sound", "draw_sprite", "load_asset", "save_state", "log_text"]


def abi_version(runtime_dir):
    header = os.path.join(runtime_dir, "include", "vorn_runtime.h")
    with open(header, encoding="utf-8") as source:
        found = re.search(r"^#define VORN_ABI_VERSION (\d+)$", source.read(), re.M)
    return found and int(found.group(1))


def lifted_functions(gen_dir):
    names = []
    for path in sorted(glob.glob(os.path.join(gen_dir, "lifted_*.cpp"))):
        with open(path, encoding="utf-8") as source:
            names += re.findall(r"^std::uint32_t (lifted_([0-9a-f]{6}))\(Cpu& c\)", source.read(), re.M)
    return names


def bindings_source(version, functions):
    lines = ["// Written by the sample kit's gen_bindings.py; do not edit.", '#include "include/vorn_runtime.h"', "",
             f'static_assert(VORN_ABI_VERSION == {version}, "bindings written for another runtime");', ""]
    lines += [f"std::uint32_t {name}(Cpu& c);" for name, _ in functions]
    lines += ["", "const LiftedEntry kLiftedFunctions[] = {"]
    lines += [f"    {{0x{address}u, {name}}}," for name, address in functions]
    lines += ["};", f"const int kLiftedCount = {len(functions)};", ""]
    return "\n".join(lines)


def import_stubs_source():
    lines = ["// Written by the sample kit's gen_bindings.py; do not edit.", '#include "include/vorn_runtime.h"', ""]
    for number, name in enumerate(IMPORTS):
        lines += [f"static std::uint32_t import_{name}(Cpu& c) {{ return rotate_left(c.r[{number}], {number + 1}) ^ {number}u; }}"]
    lines += ["", "std::uint32_t call_import(Cpu& cpu, std::uint32_t id) {", "  switch (id) {"]
    lines += [f"    case {number}: return import_{name}(cpu);" for number, name in enumerate(IMPORTS)]
    lines += ["    default: return 0;", "  }", "}", ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 4:
        print("usage: gen_bindings.py VORN GEN_DIR RUNTIME_DIR", file=sys.stderr)
        return 2
    vorn_path, gen_dir, runtime_dir = argv[1:]
    if not os.path.isfile(vorn_path):
        print(f"gen_bindings: no game executable at {vorn_path}", file=sys.stderr)
        return 1
    version = abi_version(runtime_dir)
    if not version:
        print(f"gen_bindings: {runtime_dir} holds no runtime with an ABI version", file=sys.stderr)
        return 1
    functions = lifted_functions(gen_dir)
    if not functions:
        print(f"gen_bindings: {gen_dir} holds no lifted functions", file=sys.stderr)
        return 1
    with open(os.path.join(gen_dir, "bindings.cpp"), "w", encoding="utf-8") as out:
        out.write(bindings_source(version, functions))
    with open(os.path.join(gen_dir, "import_stubs.cpp"), "w", encoding="utf-8") as out:
        out.write(import_stubs_source())
    print(f"gen_bindings: {len(functions)} functions bound, {len(IMPORTS)} import stubs, runtime ABI {version}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
