#!/usr/bin/env python3
"""Replays a recorded build run on the host with the real tools, and checks the game.

Usage: replay_build.py BASE [--drop OPTION] [--expect-failure TEXT]

BASE is the install folder of a build run with the journaling stand-in tool;
its harness-journal.txt holds every tool start with the arguments as the C
runtime parsed them and the current folder. Each start is run again, in
order, exactly as journaled: python.exe as python3, g++.exe, gcc.exe and
windres.exe as the x86_64-w64-mingw32 cross tools; a Windows path (drive Z: is
the host's root) becomes the host path; a folder at the head of PATH holds
gcc.exe, a link to the cross gcc, for windres's preprocessor. Compilers run
side by side, as in the recorded run. Then the game is checked: objdump (GUI
subsystem, 16 MiB stack reserve, manifest resource, SDL2.dll imported) and a
run under Wine with the arguments "a b", Jürgen and q"uote (they must arrive
intact, with code page 65001, through SDL2main's WinMain).

--drop OPTION takes OPTION out of every replayed command line, a variant
whose check must fail: with --expect-failure TEXT the script succeeds only
when the check fails and TEXT is among its reasons.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HOST_TOOLS = {
    "python.exe": "python3",
    "g++.exe": "x86_64-w64-mingw32-g++-posix",
    "gcc.exe": "x86_64-w64-mingw32-gcc-posix",
    "windres.exe": "x86_64-w64-mingw32-windres",
}
GAME_ARGS = ["a b", "J\u00fcrgen", 'q"uote']


def host_path(text):
    return text.replace("Z:\\", "/").replace("\\", "/")


def journaled_starts(base):
    starts = []
    with open(os.path.join(base, "harness-journal.txt"), encoding="utf-8") as journal:
        for line in journal:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "start":
                starts.append({"tool": fields[2], "cwd": host_path(fields[3]), "args": fields[5:]})
    return starts


def run(start, drop, env):
    command = [HOST_TOOLS[start["tool"]]] + [host_path(a) for a in start["args"] if a != drop]
    done = subprocess.run(command, cwd=start["cwd"], env=env, capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr, command


def replay(base, drop):
    """The reasons the replay failed; empty when every command succeeded."""
    for folder in ("build/gen", "build/obj"):
        shutil.rmtree(os.path.join(base, folder), ignore_errors=True)
        os.makedirs(os.path.join(base, folder))
    for name in ("vorn.exe", "vorn-report.txt"):
        if os.path.exists(os.path.join(base, name)):
            os.remove(os.path.join(base, name))
    tools = tempfile.mkdtemp(prefix="replay-tools-")
    os.symlink(shutil.which(HOST_TOOLS["gcc.exe"]), os.path.join(tools, "gcc.exe"))
    env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"])
    starts = journaled_starts(base)
    compiles = [s for s in starts if "-c" in s["args"]]
    others = [s for s in starts if "-c" not in s["args"]]
    first_compile = starts.index(compiles[0]) if compiles else len(starts)
    before = [s for s in others if starts.index(s) < first_compile]
    after = [s for s in others if starts.index(s) > first_compile]
    failures = []
    for start in before:
        failures += check_run(run(start, drop, env))
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        for result in pool.map(lambda s: run(s, drop, env), compiles):
            failures += check_run(result)
    if not failures:
        for start in after:
            failures += check_run(run(start, drop, env))
    shutil.rmtree(tools)
    print(f"replayed {len(starts)} command lines: {len(before)} scripts, {len(compiles)} compilers, "
          f"{len(after)} for the manifest and the link")
    return failures


def check_run(result):
    code, output, command = result
    if code == 0:
        return []
    return [f"replaying {os.path.basename(command[0])} failed with exit code {code}:\n{output}"]


def check_headers(game):
    headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", game], capture_output=True, text=True).stdout
    failures = []
    if not re.search(r"^Subsystem.*\(Windows GUI\)", headers, re.M):
        failures.append("vorn.exe is not a GUI program")
    if not re.search(r"^SizeOfStackReserve\s+0*1000000$", headers, re.M):
        failures.append("vorn.exe does not reserve a 16 MiB stack")
    resources = headers.split("The .rsrc Resource Directory section")[-1]
    if "Entry: ID: 0x000018" not in resources:
        failures.append("vorn.exe carries no manifest resource")
    if not re.search(r"DLL Name: SDL2\.dll", headers):
        failures.append("vorn.exe does not import SDL2.dll")
    return failures


def check_run_under_wine(base):
    report_path = os.path.join(base, "vorn-report.txt")
    game = subprocess.Popen(["wine", os.path.join(base, "vorn.exe")] + GAME_ARGS, cwd=base,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(300):
        if os.path.exists(report_path) or game.poll() is not None:
            break
        time.sleep(0.1)
    game.terminate()
    game.wait()
    if not os.path.exists(report_path):
        return ["the game did not start under Wine"]
    with open(report_path, encoding="utf-8") as report:
        text = report.read()
    failures = []
    args = re.findall(r"^  \d+: \[(.*)\]$", text, re.M)
    if args != GAME_ARGS:
        failures.append(f"the game's arguments are {args}, not {GAME_ARGS}")
    if not re.search(r"^GetACP: 65001$", text, re.M):
        failures.append("the game's code page is not 65001")
    if not re.search(r"^entered through SDL2main: yes$", text, re.M):
        failures.append("the game did not come in through SDL2main")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("base")
    parser.add_argument("--drop")
    parser.add_argument("--expect-failure")
    options = parser.parse_args()
    options.base = os.path.abspath(options.base)
    failures = replay(options.base, options.drop)
    if not failures:
        failures = check_headers(os.path.join(options.base, "vorn.exe"))
        failures += check_run_under_wine(options.base)
    for failure in failures:
        print("FAIL:", failure)
    if options.expect_failure is None:
        if not failures:
            print("the replayed build is a GUI game with a 16 MiB stack, the manifest and SDL2.dll, started "
                  "through SDL2main with code page 65001 and its arguments intact")
        return 1 if failures else 0
    if any(options.expect_failure in failure for failure in failures):
        print(f"without {options.drop} the check fails, as it must")
        return 0
    print(f"without {options.drop} the check did not fail with: {options.expect_failure}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
