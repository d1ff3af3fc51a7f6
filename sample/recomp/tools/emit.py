#!/usr/bin/env python3
"""The sample kit's recompiler, first pass: lifts the sample game's code into C++.

Usage: emit.py VORN GEN_DIR

VORN is the sample game's executable: a 28-byte header that begins with the
magic 0xfeedface, then 32-bit little-endian instruction words of the sample's
own small instruction set (not ARM's). The words are cut into functions of
different lengths; each function becomes GEN_DIR/lifted_ADDR.cpp, one C++
statement an instruction, so the files differ clearly in size.
"""
import os
import struct
import sys

MAGIC = 0xFEEDFACE
HEADER = 28
FUNCTIONS = 36


def function_lengths():
    """Lengths in words, from 8 to 71, in an order that is not sorted."""
    return [8 + (k * 37) % 64 for k in range(FUNCTIONS)]


def statement(word):
    op, d, a, imm = (word >> 28) & 7, (word >> 24) & 15, (word >> 20) & 15, word & 0xFFFFF
    return [
        f"c.r[{d}] = c.r[{a}] + 0x{imm:05x}u;",
        f"c.r[{d}] = c.r[{a}] ^ rotate_left(c.r[{d}], {imm & 31});",
        f"c.r[{d}] = load(c, c.r[{a}] + 0x{imm:05x}u);",
        f"store(c, c.r[{d}] + 0x{imm:05x}u, c.r[{a}]);",
        f"if (c.r[{a}] & 1u) c.r[{d}] -= 0x{imm:05x}u; else c.r[{d}] += c.r[{a}];",
        f"c.r[{d}] = c.r[{a}] * 0x{imm | 1:05x}u + 1u;",
        f"c.r[0] ^= call_import(c, {imm & 7});",
        f"c.r[{d}] = (c.r[{a}] >> {imm & 15}) | c.r[{d}];",
    ][op]


def lifted_source(address, words):
    lines = [
        "// Lifted by the sample kit's emit.py; do not edit.",
        '#include "include/vorn_runtime.h"',
        "",
        f"std::uint32_t lifted_{address:06x}(Cpu& c) {{",
    ]
    for i, word in enumerate(words):
        lines.append(f"  {statement(word):<72} // {address + 4 * i:06x}: {word:08x}")
    lines += ["  return c.r[0];", "}", ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 3:
        print("usage: emit.py VORN GEN_DIR", file=sys.stderr)
        return 2
    vorn_path, gen_dir = argv[1], argv[2]
    with open(vorn_path, "rb") as vorn:
        data = vorn.read()
    if len(data) < HEADER + 4 or struct.unpack_from("<I", data)[0] != MAGIC:
        print(f"emit: {vorn_path} is not the sample game's executable", file=sys.stderr)
        return 1
    words = struct.unpack_from(f"<{(len(data) - HEADER) // 4}I", data, HEADER)
    at = 0
    for length in function_lengths():
        body = [words[(at + i) % len(words)] for i in range(length)]
        address = 0x1000 + 4 * at
        with open(os.path.join(gen_dir, f"lifted_{address:06x}.cpp"), "w", encoding="utf-8") as out:
            out.write(lifted_source(address, body))
        at += length
    print(f"emit: {FUNCTIONS} functions, {at} instructions from {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
