#!/usr/bin/env python3
"""The launcher's response files as GCC itself reads them: each list of arguments
goes through the launcher's writer (write_response_file.exe, under Wine), and the
host's MinGW-w64 gcc is given the file as "gcc -c @file". With -c it links
nothing, and it names every input it will not link, in order: those names must
be the arguments, whole. Usage: gcc_reads_response_files.py WRITER WINE_RUN WORK_DIR"""
import os
import re
import shutil
import subprocess
import sys

GCC = "x86_64-w64-mingw32-gcc"

# Arguments that GCC takes for inputs (no "-" first, no suffix of a source).
CASES = {
    "relative objects": ["build\\obj\\utf8_res.o", "build\\obj\\lifted_000001.o"],
    "full path with blanks and letters": ["C:\\Spiele\\Vorn R\u00fcckwall \u03a9\\build\\obj\\a b.o"],
    "blank, tab and both quotes": ["a b.o", "tab\there.o", "it's \"quoted\".o", "'", "\""],
    "backslashes": ["trailing\\", "\\\\server\\share\\x.o", "two\\\\in a row", "\\\"", "x\\'y"],
    "letters of several bytes": ["R\u00fcckwall.o", "\u20ac\U0001f600.o"],
    "empty arguments": ["", "between", "", ""],
    "what a shell would expand": ["$HOME `x`.o", "*.o", "@not_a_file", "~"],
}

UNUSED = re.compile(r"^" + re.escape(GCC) + r": warning: (.*): linker input file unused because linking not done$")


def gcc_inputs(folder, rsp):
    run = subprocess.run([GCC, "-c", "@" + rsp], cwd=folder, capture_output=True)
    lines = run.stderr.decode("utf-8").splitlines()
    return [m.group(1) for m in map(UNUSED.match, lines) if m]


def main(writer, wine_run, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    version = subprocess.run([GCC, "-dumpversion"], capture_output=True, text=True).stdout.strip()
    failures = 0
    for n, (name, args) in enumerate(CASES.items()):
        listed = os.path.join(work, "%d.args" % n)
        rsp = "%d.rsp" % n
        with open(listed, "wb") as out:
            out.write(b"".join(a.encode("utf-8") + b"\0" for a in args))
        written = subprocess.run([wine_run, writer, "Z:" + listed.replace("/", "\\"),
                                  "Z:" + os.path.join(work, rsp).replace("/", "\\")], capture_output=True)
        if written.returncode != 0:
            print("FAILED %s: the writer ended with %d" % (name, written.returncode))
            failures += 1
            continue
        got = gcc_inputs(work, rsp)
        if got != args:
            text = open(os.path.join(work, rsp), "rb").read()
            print("FAILED %s: gcc %s read %r from %r, not %r" % (name, version, got, text, args))
            failures += 1
        else:
            print("ok %s: gcc %s read %d arguments whole" % (name, version, len(args)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
