#!/usr/bin/env python3
"""How much longer the lines are that GCC's driver gives collect2, and collect2
gives ld, than the driver's own link line: Debian's MinGW-w64 g++ links objects
from install folders of several depths, with its prefix derived from its own
folder as the driver on Windows derives it (GCC_EXEC_PREFIX=<bin>/../lib/gcc/),
under strace; each child's arguments are counted as libiberty's pex-win32 joins
them into one Windows command line. Prints, for each depth, the driver folder's
length and each line's. Usage: collect2_line.py [WORK_DIR]"""
import os
import re
import shutil
import subprocess
import sys

GXX = "x86_64-w64-mingw32-g++-posix"
LIBRARIES = ["-lmingw32", "-lSDL2main", "-l:libSDL2.dll.a", "-lopengl32", "-lpsapi", "-static", "-mwindows",
             "-Wl,--stack,16777216"]


def windows_length(args):
    """The length of pex-win32's command line: blanks between, quotes around an
    argument with a blank, tab or quote (or none), quotes and the backslashes
    before them escaped."""
    total = 0
    for arg in args:
        quoted = not arg or any(c in arg for c in ' \t"')
        escapes = 0
        for j, c in enumerate(arg):
            if c == '"':
                escapes += 1 + len(arg[:j]) - len(arg[:j].rstrip("\\"))
        if quoted:
            escapes += len(arg) - len(arg.rstrip("\\"))
        total += len(arg) + escapes + 2 * quoted + 1
    return total - 1


def started(trace):
    """Each program that the trace saw started, with its arguments."""
    decode = lambda s: bytes(int(h, 16) for h in re.findall(r"\\x([0-9a-f]{2})", s)).decode("utf-8")
    for line in open(trace, encoding="latin-1"):
        m = re.search(r'execve\("((?:\\x[0-9a-f]{2})*)", \[(.*?)\]', line)
        if m:
            yield decode(m.group(1)), [decode(a) for a in re.findall(r'"((?:\\x[0-9a-f]{2})*)"', m.group(2))]


def measure(work, name, objects, through_file):
    base = os.path.join(work, name)
    shutil.rmtree(base, ignore_errors=True)
    obj = os.path.join(base, "build", "obj")
    os.makedirs(obj)
    os.makedirs(os.path.join(base, "recomp", "sdl2", "lib"))
    os.makedirs(os.path.join(base, "toolchain", "gcc"))
    os.symlink("/usr/bin", os.path.join(base, "toolchain", "gcc", "bin"))
    os.symlink("/usr/lib", os.path.join(base, "toolchain", "gcc", "lib"))
    os.symlink("/usr/x86_64-w64-mingw32", os.path.join(base, "toolchain", "gcc", "x86_64-w64-mingw32"))
    source = os.path.join(work, "part.cpp")
    with open(source, "w") as out:
        out.write("void part() {}\n")
    paths = [os.path.join(obj, "lifted_%06x.o" % i) for i in range(objects)]
    subprocess.run([GXX, "-c", source, "-o", paths[0]], check=True)
    for path in paths[1:]:
        shutil.copy(paths[0], path)
    bin_dir = os.path.join(base, "toolchain", "gcc", "bin")
    args = [os.path.join(bin_dir, GXX), "-o", os.path.join(base, "vorn.exe")]
    if through_file:
        listing = os.path.join(obj, "link_objects.rsp")
        with open(listing, "w") as out:
            out.write("".join(p + "\n" for p in paths))
        args.append("@" + listing)
    else:
        args += paths
    args += ["-L" + os.path.join(base, "recomp", "sdl2", "lib")] + LIBRARIES
    trace = os.path.join(work, "trace.txt")
    env = dict(os.environ, GCC_EXEC_PREFIX=bin_dir + "/../lib/gcc/")
    subprocess.run(["strace", "-f", "-xx", "-s", "10000000", "-v", "-e", "trace=execve", "-o", trace] + args,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    lines = {"g++": windows_length(args)}
    for program, argv in started(trace):
        tool = os.path.basename(program)
        tool = "ld" if tool.endswith("ld") else tool
        if tool in ("collect2", "ld") and tool not in lines:
            lines[tool] = windows_length(argv)
    return len(bin_dir), lines


def main(work="/tmp/collect2-line"):
    os.makedirs(work, exist_ok=True)
    for name in ["a", "a" * 51, "a" * 101, "b b", "b b R\u00fcckwall " + "c" * 86]:
        for through_file in (False, True):
            folder, lines = measure(work, name, 40, through_file)
            print("driver folder %3d, %s: g++ %5d, collect2 %5d (%+d), ld %5d" % (
                folder, "through a file" if through_file else "on the line   ", lines["g++"],
                lines.get("collect2", 0), lines.get("collect2", 0) - lines["g++"], lines.get("ld", 0)))


if __name__ == "__main__":
    main(*sys.argv[1:])
