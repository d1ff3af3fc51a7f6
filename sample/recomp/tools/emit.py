#!/usr/bin/env python3
"""The sample kit's recompiler, first pass: lifts the sample game's code into C++.

Usage: emit.py VORN GEN_DIR

VORN is the sample game's executable: a 28-byte header, then 32-bit
little-endian instruction words of the sample's own small instruction set (not
ARM's). The header's first word, its magic, says how the words are cut into
functions:
  0xfeedface  into 36 functions of 8 to 71 words, by a fixed rule;
  0xfeedfacf  by the function table that follows the header: its second word is
              the number of functions, the table one length in words for each,
              and the functions follow one another to the last word.
Each function becomes GEN_DIR/lifted_ADDR.cpp, one C++ statement an
instruction, so the files differ clearly in size.
"""
import os
import struct
import sys

MAGIC_FIXED_CUT = 0xFEEDFACE
MAGIC_FUNCTION_TABLE = 0xFEEDFACF
HEADER = 28
FIXED_CUT_FUNCTIONS = 36


def fixed_cut(words):
    """36 functions of 8 to 71 words, in an order that is not sorted; past the last word they wrap round to the first."""
    at = 0
    for k in range(FIXED_CUT_FUNCTIONS):
        length = 8 + (k * 37) % 64
        yield at, [words[(at + i) % len(words)] for i in range(length)]
        at += length


def table_cut(data):
    """The functions that the table after the header names, or None when the table does not fit the words."""
    count = struct.unpack_from("<I", data, 4)[0]
    if count == 0 or HEADER + 4 * count > len(data):
        return None
    lengths = struct.unpack_from(f"<{count}I", data, HEADER)
    start = HEADER + 4 * count
    words = struct.unpack_from(f"<{(len(data) - start) // 4}I", data, start)
    if 0 in lengths or sum(lengths) != len(words) or (len(data) - start) % 4:
        return None
    functions, at = [], 0
    for length in lengths:
        functions.append((at, words[at:at + length]))
        at += length
    return functions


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
    magic = struct.unpack_from("<I", data)[0] if len(data) >= HEADER + 4 else None
    functions = None
    if magic == MAGIC_FIXED_CUT:
        functions = list(fixed_cut(struct.unpack_from(f"<{(len(data) - HEADER) // 4}I", data, HEADER)))
    elif magic == MAGIC_FUNCTION_TABLE:
        functions = table_cut(data)
    if not functions:
        print(f"emit: {vorn_path} is not the sample game's executable", file=sys.stderr)
        return 1
    for at, body in functions:
        address = 0x1000 + 4 * at
        with open(os.path.join(gen_dir, f"lifted_{address:06x}.cpp"), "w", encoding="utf-8") as out:
            out.write(lifted_source(address, body))
    instructions = sum(len(body) for _, body in functions)
    print(f"emit: {len(functions)} functions, {instructions} instructions from {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
