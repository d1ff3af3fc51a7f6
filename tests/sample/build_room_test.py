#!/usr/bin/env python3
"""The room that the launcher asks for before step 3, against what a real build
writes at its peak: for each sample install given, a first launch with the real
tools in a copy of it on a tmpfs of its own (an install folder with a blank and
a "ü" in its path), first with too little room, which the launcher refuses with
the figure it asks for, then with exactly that figure free, in which the build
must get through; meanwhile the tmpfs's used bytes and files are read every
millisecond, and what steps 3 to 5 wrote at their peak must not pass the
figure. vorn.app holds only the game's executable: steps 3 to 5 read nothing
else of it, and the room of the game data is another check's.

Usage, inside a Wine session, as root: build_room_test.py WORK_DIR INSTALL...
Prints a line of figures for each install, or a FAILED line and exits 1.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import zipfile

MIB = 1 << 20
POLL_S = 0.001
# The text of kNoRoom in reporting/messages.h, for the build's room.
NO_ROOM = re.compile(r"There is not enough room on the drive .* for the build: (\d+) MB are needed and (\d+) MB are free\.")


def fail(text):
    print("FAILED: " + text)
    sys.exit(1)


def used(folder):
    """Bytes in use on the file system of folder (tmpfs counts whole pages), its files and folders,
    and whether it is full."""
    figures = os.statvfs(folder)
    return ((figures.f_blocks - figures.f_bfree) * figures.f_frsize, figures.f_files - figures.f_ffree,
            figures.f_bavail == 0)


def end_games(folder):
    """The game a build started plays on in its window: ended here."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/cmdline", "rb") as cmdline:
                line = cmdline.read().decode("utf-8", "replace")
        except OSError:
            continue
        if "vorn.exe" in line and os.path.basename(folder) in line:
            try:
                os.kill(int(name), signal.SIGKILL)
            except OSError:
                pass


def log_text(base):
    try:
        with open(os.path.join(base, "build", "build_log.txt"), encoding="utf-8", errors="replace") as log:
            return log.read().replace("\r\n", "\n")
    except OSError:
        return ""


def first_launch(base, mount):
    """Runs the launcher until it ends, or until its log has its error line
    (its box would wait for a player), or until the tmpfs is full, when its log
    can take no error line: whether it built the game, the peak of bytes and
    files on the tmpfs above what was there at its start, and its log."""
    start_bytes, start_files, _ = used(mount)
    peak_bytes, peak_files = 0, 0
    process = subprocess.Popen(["wine", os.path.join(base, "VornRuckwall.exe")], cwd=base, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    next_look = time.monotonic()
    full = False
    while process.poll() is None:
        now_bytes, now_files, full = used(mount)
        peak_bytes, peak_files = max(peak_bytes, now_bytes - start_bytes), max(peak_files, now_files - start_files)
        if full or time.monotonic() >= next_look:
            if full or "\nERROR: " in log_text(base):
                process.kill()
                process.wait()
                break
            next_look = time.monotonic() + 0.2
        time.sleep(POLL_S)
    end_games(base)
    return process.returncode == 0 and not full, peak_bytes, peak_files, log_text(base)


def measure(install, work):
    name = os.path.basename(os.path.dirname(install))
    mount = os.path.join(work, f"room {name}")
    os.makedirs(mount, exist_ok=True)
    if subprocess.call(["mount", "-t", "tmpfs", "-o", "size=4g", "tmpfs", mount]) != 0:
        fail(f"could not mount a tmpfs at {mount}")
    try:
        base = os.path.join(mount, "Vorn R\u00fcckwall")
        shutil.copytree(install, base, ignore=shutil.ignore_patterns("*.ipa"))
        ipa = next(os.path.join(install, entry) for entry in os.listdir(install) if entry.endswith(".ipa"))
        os.makedirs(os.path.join(base, "vorn.app"))
        with zipfile.ZipFile(ipa) as archive, open(os.path.join(base, "vorn.app", "vorn"), "wb") as game:
            game.write(archive.read("Payload/vorn.app/vorn"))
        binary = os.path.getsize(os.path.join(base, "vorn.app", "vorn"))

        # Too little room: the figure the launcher asks for, before anything of step 3.
        subprocess.check_call(["mount", "-o", f"remount,size={used(mount)[0] + MIB}", mount])
        built, _, _, log = first_launch(base, mount)
        asked = NO_ROOM.search(log)
        if built or not asked or "Step 3/5" in log:
            fail(f"{name}: with 1 MiB free the launcher did not refuse the build before step 3; its log:\n{log}")
        figure = int(asked.group(1)) * MIB

        # That room when the check asks, beside the log and lock written before it:
        # the check lets the build through, and the build must fit.
        shutil.rmtree(os.path.join(base, "build"))
        subprocess.check_call(["mount", "-o", f"remount,size={used(mount)[0] + figure + MIB}", mount])
        began = time.monotonic()
        built, peak, files, log = first_launch(base, mount)
        seconds = time.monotonic() - began
        if not built or not os.path.exists(os.path.join(base, "vorn.exe")):
            fail(f"{name}: the build did not get through in the {figure // MIB} MB the launcher asked for; "
                 f"its log:\n{log[-3000:]}")
        print(f"{name}: executable {binary} bytes; steps 3 to 5 wrote at their peak {peak / MIB:.1f} MiB in {files} "
              f"files and folders ({peak / binary:.1f} per byte of the executable, {files / binary * MIB:.0f} files "
              f"per MiB of it); the check asked for {figure // MIB} MB ({figure / peak:.2f} times the peak); "
              f"first launch {seconds:.0f} s")
        if peak > figure:
            fail(f"{name}: the build wrote {peak} bytes at its peak, more than the {figure} the check asked for")
    finally:
        end_games(mount)
        subprocess.call(["umount", "-l", mount])


def main():
    if len(sys.argv) < 3:
        fail("usage: build_room_test.py WORK_DIR INSTALL...")
    work = os.path.abspath(sys.argv[1])
    for install in sys.argv[2:]:
        measure(os.path.abspath(install), work)


main()
