#!/usr/bin/env python3
"""Makes a sample game of a real game's size, the same bytes on every run.

Usage:
  make_large_game.py game VORN [--functions N] [--sizes real|small] [--seed S]
  make_large_game.py ipa VORN IPA [--mib M] [--entries E] [--seed S]

"game" writes the game's executable VORN for the sample kit's emit.py, with a
function table (magic 0xfeedfacf) that cuts it into N functions (default
3000). With --sizes real (the default) their lifted sources are spread as a
lifted game's are: most of a few KiB, a band of tens of KiB, a few of hundreds
of KiB; with --sizes small all are of a few KiB.

"ipa" writes the .ipa IPA whose entries hold about M MiB (default 360; the .ipa
is some 15 % smaller) in E entries (default 3200) with VORN as
Payload/vorn.app/vorn: textures and sounds of random bytes,
which deflate cannot shrink, some stored and some deflated, a few of them of
tens of MiB, beside level and script files that deflate shrinks.
"""
import argparse
import random
import struct
import sys
import zipfile

MAGIC_FUNCTION_TABLE = 0xFEEDFACF
HEADER = 28
MIB = 1 << 20
# A lifted instruction is a line of about 95 bytes: a source of a few KiB is some 30 words.
SIZE_BANDS = {
    "real": [(0.86, 12, 64), (0.13, 110, 620), (0.01, 2000, 4600)],
    "small": [(1.0, 12, 64)],
}
# Entries of tens of MiB, as shares of the whole .ipa.
LARGE_ENTRY_SHARES = [("Payload/vorn.app/movies/intro.m4v", 0.12), ("Payload/vorn.app/music/score.ogg", 0.08),
                      ("Payload/vorn.app/textures/world_atlas.pvr", 0.05)]
# The other entries, by kind: folder, extension, share of the bytes left, whether deflate can shrink
# them, and whether they are stored.
ENTRY_KINDS = [("textures", "pvr", 0.40, False, True), ("sounds", "caf", 0.22, False, False),
               ("levels", "lvl", 0.25, True, False), ("scripts", "lua", 0.13, True, False)]
# Fixed, so that the .ipa's bytes do not depend on the day it was made.
ENTRY_TIME = (2024, 5, 1, 12, 0, 0)


def function_lengths(rng, count, sizes):
    lengths = []
    for share, shortest, longest in SIZE_BANDS[sizes]:
        lengths += [rng.randint(shortest, longest) for _ in range(round(share * count))]
    lengths = (lengths + [SIZE_BANDS[sizes][0][1]] * count)[:count]
    rng.shuffle(lengths)
    return lengths


def game_bytes(count, sizes, seed):
    rng = random.Random(f"game {seed}")
    lengths = function_lengths(rng, count, sizes)
    header = struct.pack("<II", MAGIC_FUNCTION_TABLE, count) + rng.randbytes(HEADER - 8)
    table = struct.pack(f"<{count}I", *lengths)
    return header + table + rng.randbytes(4 * sum(lengths))


def compressible_bytes(rng, size):
    """Text of a small alphabet in lines, which deflate shrinks to about a third."""
    alphabet = b"..##~~==oO+-\n  0"
    return rng.randbytes(size).translate(bytes(alphabet[b % 16] for b in range(256)))


def entry_sizes(rng, count, total):
    """COUNT sizes from about 1 KiB to 1 MiB, scaled to add up to TOTAL."""
    weights = [2 ** rng.uniform(10, 20) for _ in range(count)]
    scale = total / sum(weights)
    return [max(1, int(w * scale)) for w in weights]


def write_entry(ipa, name, data, stored):
    info = zipfile.ZipInfo(name, ENTRY_TIME)
    info.external_attr = 0o644 << 16
    info.create_system = 3
    info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
    ipa.writestr(info, data)


def write_ipa(vorn_path, ipa_path, mib, entries, seed):
    rng = random.Random(f"ipa {seed}")
    total = mib * MIB
    with open(vorn_path, "rb") as vorn:
        executable = vorn.read()
    with zipfile.ZipFile(ipa_path, "w") as ipa:
        write_entry(ipa, "iTunesMetadata.plist", b"<plist>sample</plist>\n", False)
        write_entry(ipa, "Payload/vorn.app/vorn", executable, False)
        write_entry(ipa, "Payload/vorn.app/Info.plist", b"<plist>Vorn (sample game, large)</plist>\n", False)
        for name, share in LARGE_ENTRY_SHARES:
            write_entry(ipa, name, rng.randbytes(int(share * total)), True)
        left = total - sum(int(share * total) for _, share in LARGE_ENTRY_SHARES)
        others = max(0, entries - 3 - len(LARGE_ENTRY_SHARES))
        for folder, extension, share, compressible, stored in ENTRY_KINDS:
            count = round(share * others) if folder != ENTRY_KINDS[-1][0] else others - sum(
                round(kind[2] * others) for kind in ENTRY_KINDS[:-1])
            for number, size in enumerate(entry_sizes(rng, count, int(share * left))):
                data = compressible_bytes(rng, size) if compressible else rng.randbytes(size)
                write_entry(ipa, f"Payload/vorn.app/{folder}/{folder[:-1]}_{number:05d}.{extension}", data,
                            stored and number % 2 == 0)


def main(argv):
    parser = argparse.ArgumentParser(description="Makes a sample game of a real game's size.")
    commands = parser.add_subparsers(dest="command", required=True)
    game = commands.add_parser("game", help="the game's executable")
    game.add_argument("vorn")
    game.add_argument("--functions", type=int, default=3000)
    game.add_argument("--sizes", choices=sorted(SIZE_BANDS), default="real")
    game.add_argument("--seed", default="1")
    ipa = commands.add_parser("ipa", help="the game's .ipa")
    ipa.add_argument("vorn")
    ipa.add_argument("ipa")
    ipa.add_argument("--mib", type=int, default=360)
    ipa.add_argument("--entries", type=int, default=3200)
    ipa.add_argument("--seed", default="1")
    args = parser.parse_args(argv[1:])
    if args.command == "game":
        if not 1 <= args.functions <= 20000:
            parser.error("--functions must be from 1 to 20000")
        with open(args.vorn, "wb") as out:
            out.write(game_bytes(args.functions, args.sizes, args.seed))
    else:
        if args.mib < 1 or args.entries < 10:
            parser.error("--mib must be at least 1 and --entries at least 10")
        write_ipa(args.vorn, args.ipa, args.mib, args.entries, args.seed)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
