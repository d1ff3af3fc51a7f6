#!/usr/bin/env python3
"""Rows of ./scripts/bench measured from the host, in three rounds: a first
launch of a sample install with the real tools, then its steps 3 to 5 again through
bench/bare_spawner.exe, which starts the same command lines (the build log's
echoes) with the same N in the same order in the same folder under the same
Wine, from a console of its own as the launcher's first launch has; a response
file that the launcher wrote for the link is written again from the log, which
holds its text.

While each runs it is sampled: every 0.1 s the compilers' memory at once in
step 4 (the proportional set size of every host program that the toolchain's
programs started, so pages shared between compilers count once); for the
launcher its peak working set when step 2 and when step 5 begin (VmHWM; under
Wine 8 GetProcessMemoryInfo gave the launcher's parent the same figure),
and the disk that vorn.app, build\\gen and build\\obj take when step 5
begins, with vorn.exe once it is linked.

Then what a start that did not finish leaves is worth: a first launch whose
link fails (a broken SDL2 library in its copy of the install, ended once its
error line is in the log, then the library restored) and one ended as by a power loss (every process of it killed at
once) when the record of finished jobs holds 90 % of them, each followed by a
start timed to the launcher's end; and, on the folder that the failed link
left, bench/keep_probe.exe, which times what step 4 pays to decide what it
keeps. That last also with the sample of 10,000 functions (HUGE_INSTALL).

Last, how good step 4's time left is: two first launches whose counter line
bench/counter_watch.exe reads as a player would, one on all the machine's cores
and one on 4 of them, and how far "about N min left" was from what was left
at a quarter, a half and three quarters of step 4. With --time-left only those.

Usage, inside a Wine session: first_launch_at_scale.py SAMPLE_INSTALL
HUGE_INSTALL WORK_DIR BIN_DIR (where bare_spawner.exe, keep_probe.exe and
counter_watch.exe are), or first_launch_at_scale.py --time-left SAMPLE_INSTALL
WORK_DIR BIN_DIR.
Prints the rows, or a line that says what failed and exits 1.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

SAMPLE_EVERY_S = 0.1
LOG_EVERY_S = 0.01


def fail(text):
    print("FAILED: " + text)
    sys.exit(1)


def processes():
    """Every process as (pid, session)."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        found.append((int(name), int(fields[3])))
    return found


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return cmdline.read().decode("utf-8", "replace")
    except OSError:
        return ""


def compiler_processes(tools_folder):
    """The host programs that the toolchain's programs in tools_folder started.
    Wine starts each Windows process in a session of its own, detached from the
    process that created it; the host programs of a toolchain program stay in
    that session."""
    listed = processes()
    sessions = {pid for pid, session in listed if pid == session and tools_folder in command_line(pid)}
    return [pid for pid, session in listed if session in sessions and not is_wine_process(pid)]


def is_wine_process(pid):
    try:
        return "wine" in os.path.basename(os.readlink(f"/proc/{pid}/exe"))
    except OSError:
        return True


def kib_of(path, field):
    """The KiB that a /proc file such as status gives on its line field, or 0."""
    try:
        with open(path) as figures:
            for line in figures:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def pss_kib(pid):
    return kib_of(f"/proc/{pid}/smaps_rollup", "Pss")


def peak_working_set_kib(pid):
    return kib_of(f"/proc/{pid}/status", "VmHWM")


def disk_bytes(path):
    """What the files below path (or the file at path) take on the disk."""
    if os.path.isfile(path):
        return os.stat(path).st_blocks * 512
    total = 0
    for folder, _, files in os.walk(path):
        for name in files:
            try:
                total += os.lstat(os.path.join(folder, name)).st_blocks * 512
            except OSError:
                pass
    return total


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def programs_of(folder):
    """Every process of a launch in folder: each one whose command line names
    the folder (the launcher, the toolchain's programs, the host compilers of
    its sources) and the host programs that the toolchain's programs started.
    Wine's own (the console hosts, the desktop) name no folder of it."""
    named = [pid for pid, _ in processes()
             if pid != os.getpid() and any(form in command_line(pid) for form in (folder, windows_path(folder)))]
    return set(named) | set(compiler_processes(windows_path(os.path.join(folder, "toolchain"))))


def end_as_power_loss(folder):
    """Every process of the launch in folder ended at once, as a power loss ends
    them, and again for those started in between, until none is left."""
    quiet_looks = 0
    while quiet_looks < 3:
        left = programs_of(folder)
        quiet_looks = 0 if left else quiet_looks + 1
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(0.05)


def run_sampled(command, cwd, log_path=None, stamp_path=None, cut_when=None):
    """Runs command, sampling as the module says, until it has ended; when
    cut_when(log_tail) says yes, every process of it is ended as by a power loss."""
    tools_folder = windows_path(os.path.join(cwd, "toolchain"))
    figures = {"compilers_peak_kib": 0, "started_s": time.monotonic()}
    # Only the text added since the last look is searched, with the end of the
    # text before it: the sampler must not take a compiler's share of the CPU.
    log_offset, log_tail = 0, ""
    process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    next_sample = time.monotonic()
    while process.poll() is None:
        now = time.monotonic()
        if log_path and os.path.exists(log_path) and os.path.getsize(log_path) > log_offset:
            with open(log_path, "rb") as log:
                log.seek(log_offset)
                added = log.read()
            log_offset += len(added)
            log_tail = log_tail[-16:] + added.decode("utf-8", "replace")
            for step in ("2", "3", "4", "5"):
                if f"step{step}_s" not in figures and f"Step {step}/5:" in log_tail:
                    figures[f"step{step}_s"] = now
                    figures[f"peak_at_step{step}_kib"] = peak_working_set_kib(process.pid)
                    if step == "5":
                        figures["disk_at_step5"] = sum(
                            disk_bytes(os.path.join(cwd, part)) for part in ("vorn.app", "build/gen", "build/obj"))
        if stamp_path and "stamp_s" not in figures and os.path.exists(stamp_path):
            figures["stamp_s"] = now
        if cut_when and "cut_s" not in figures and cut_when(log_tail):
            figures["cut_s"] = now
            end_as_power_loss(cwd)
        if now >= next_sample:
            compilers = compiler_processes(tools_folder)
            in_step4 = "step4_s" in figures and "step5_s" not in figures
            if in_step4 or not log_path:
                figures["compilers_peak_kib"] = max(figures["compilers_peak_kib"], sum(map(pss_kib, compilers)))
            next_sample = now + SAMPLE_EVERY_S
        time.sleep(LOG_EVERY_S)
    figures["ended_s"] = time.monotonic()
    figures["exit_code"] = process.returncode
    return figures


def end_games(folder):
    """The games the launches started play on in their windows: ended here."""
    for pid, _ in processes():
        line = command_line(pid)
        if "vorn.exe" in line and os.path.basename(folder) in line:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


def shown(value):
    return f"{value:.0f}" if value >= 100 else f"{value:.1f}" if value >= 10 else f"{value:.3g}"


def row(what, figure, reference_what, reference, unit, goal=0):
    ratio = figure / reference if reference > 0 else 0
    goal_text = f"<= {goal:.2f}" if goal > 0 else "-"
    met = "" if goal <= 0 else "yes" if ratio <= goal else "**no**"
    return (f"| {what} | {shown(figure)} {unit} | {reference_what}: {shown(reference)} {unit} | {ratio:.3f} "
            f"| {goal_text} | {met} |")


ROUNDS = 3


def median(values):
    return sorted(values)[len(values) // 2]


def start(folder, cut_when=None):
    """A start of the launcher in folder: its figures and its build log's text."""
    log_path = os.path.join(folder, "build", "build_log.txt")
    # The log of a start before is written over only once the launcher gets to
    # it: its step headers must not count for this start.
    if os.path.exists(log_path):
        os.remove(log_path)
    try:
        figures = run_sampled(["wine", os.path.join(folder, "VornRuckwall.exe")], folder, log_path,
                              os.path.join(folder, "build", "stamp.txt"), cut_when)
        vorn_exe = os.path.join(folder, "vorn.exe")
        figures["vorn_exe"] = disk_bytes(vorn_exe) if os.path.exists(vorn_exe) else 0
    finally:
        end_games(folder)
    with open(log_path, encoding="utf-8", errors="replace") as log:
        return figures, log.read().replace("\r\n", "\n")


def built(figures):
    return figures["exit_code"] == 0 and all(key in figures for key in ("stamp_s", "step3_s", "step5_s"))


def launch(sample, folder):
    """A first launch in a fresh copy of the sample install: its figures and its build log's text."""
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(sample, folder)
    figures, log_text = start(folder)
    if not built(figures):
        fail(f"the first launch of the sample in {folder} did not build the game; see its build/build_log.txt")
    return figures, log_text


def spawn_bare(folder, log_text, spawner):
    """Steps 3 to 5 of the launch in folder again, from the same state (empty
    build\\gen and build\\obj), through the bare spawner: its seconds."""
    jobs_line = re.search(r"^  (\d+) files, (\d+) at a time$", log_text, re.M)
    commands = [line[2:] for line in log_text.split("\n") if line.startswith("> ")]
    jobs, compilers = int(jobs_line.group(1)), int(jobs_line.group(2))
    if len(commands) != jobs + 4:
        fail(f"the build log of {folder} echoes {len(commands)} command lines, not the {jobs} jobs and 4 more")
    for part in ("gen", "obj"):
        shutil.rmtree(os.path.join(folder, "build", part), ignore_errors=True)
        os.makedirs(os.path.join(folder, "build", part))
    with open(os.path.join(folder, "bench-commands.txt"), "w", encoding="utf-8") as listed:
        listed.write("\n".join(commands) + "\n")
    # A link through a response file: the launcher wrote it before the link, and
    # the log holds its text below the line that names it.
    response = re.search(r"^  response file (.*):\n((?:(?!> ).*\n)*)", log_text, re.M)
    if response:
        with open(os.path.join(folder, response.group(1).replace("\\", "/")), "w", encoding="utf-8",
                  newline="") as written:
            written.write(response.group(2))
    seconds_file = os.path.join(folder, "bench-spawner-seconds.txt")
    bare = run_sampled(["wine", spawner, str(compilers), "2", "2", "own-console"], folder)
    if bare["exit_code"] != 0 or not os.path.exists(seconds_file):
        failures_file = os.path.join(folder, "bench-spawner-failures.txt")
        failures = open(failures_file).read().strip().replace("\n", "; ") if os.path.exists(failures_file) else ""
        fail(f"the bare spawner of the first launch's command lines failed in {folder} (exit code {bare['exit_code']}"
             f"{'; bench-commands.txt ' + failures if failures else ''})")
    with open(seconds_file) as seconds:
        return [float(part) for part in seconds.read().split()], jobs


SDL2_LIBRARY = os.path.join("recomp", "sdl2", "lib", "libSDL2.dll.a")
KEPT_LINE = re.compile(r"^  (\d+) files compiled by an earlier start are kept$", re.M)
JOBS_LINE = re.compile(r"^  (\d+) files, (\d+) at a time$", re.M)


def whole_s(figures):
    return figures["ended_s"] - figures["started_s"]


def launch_with_failed_link(sample, folder):
    """A first launch in a fresh copy of the sample install whose link fails on
    a broken SDL2 library, ended at its box (as a player closes it), so that
    build\obj holds every object; then the library is whole again. Its figures
    and its job count."""
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(sample, folder)
    with open(os.path.join(folder, SDL2_LIBRARY), "wb") as broken:
        broken.write(b"not an archive\n")
    figures, log_text = start(folder, cut_when=lambda tail: "ERROR: " in tail)
    shutil.copy2(os.path.join(sample, SDL2_LIBRARY), os.path.join(folder, SDL2_LIBRARY))
    jobs = JOBS_LINE.search(log_text)
    if not jobs or "step5_s" not in figures or "cut_s" not in figures or "stamp_s" in figures:
        fail(f"the first launch in {folder} did not fail at its link as it should; see its build/build_log.txt")
    return figures, int(jobs.group(1))


class RecordLines:
    """The lines of build\obj's record of finished jobs, read as it grows."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "build", "obj", "finished_jobs.txt")
        self.offset, self.lines = 0, 0

    def __call__(self):
        try:
            with open(self.path, "rb") as record:
                record.seek(self.offset)
                added = record.read()
        except OSError:
            return self.lines
        self.offset += len(added)
        self.lines += added.count(b"\n")
        return self.lines


def launch_cut_off(sample, folder, jobs, share):
    """A first launch in a fresh copy of the sample install, ended as by a power
    loss once the record holds share of the jobs: the record's lines then."""
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(sample, folder)
    on_record = RecordLines(folder)
    figures, _ = start(folder, cut_when=lambda tail: on_record() >= share * jobs)
    if "cut_s" not in figures or "step5_s" in figures:
        fail(f"the first launch in {folder} was not cut off in step 4; see its build/build_log.txt")
    return on_record()


def start_again(folder):
    """The start after one that did not finish: its figures and how many objects it kept."""
    figures, log_text = start(folder)
    kept = KEPT_LINE.search(log_text)
    if not built(figures) or not kept:
        fail(f"the start after one that did not finish, in {folder}, did not build the game by what that one "
             "left; see its build/build_log.txt")
    # The count of jobs is shown only when any is left to compile.
    jobs = JOBS_LINE.search(log_text)
    figures["compiled"] = int(jobs.group(1)) - int(kept.group(1)) if jobs else 0
    return figures, int(kept.group(1))


def keep_probe_parts(probe, folder, jobs):
    """bench/keep_probe.exe in folder, three runs: the median of each of its
    three parts (the inputs' digest, the record's read, kept_jobs)."""
    result = os.path.join(os.path.dirname(folder), "bench-keep-probe.txt")
    runs = []
    for _ in range(ROUNDS):
        if os.path.exists(result):
            os.remove(result)
        code = subprocess.run(["wine", probe, windows_path(folder), windows_path(result)], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        if code != 0 or not os.path.exists(result):
            fail(f"bench/keep_probe.exe failed in {folder} (exit code {code})")
        with open(result) as figures:
            listed, kept, *parts = figures.read().split()
        if int(listed) != jobs or int(kept) != jobs:
            fail(f"bench/keep_probe.exe kept {kept} of {listed} jobs in {folder}, not all {jobs}")
        runs.append([float(part) for part in parts])
    return [median(list(part)) for part in zip(*runs)]


def keep_rows(parts, jobs, reference_what, reference):
    return [
        row(f"step 4, deciding what to keep at {jobs} jobs (every object kept): compile_inputs_digest, reading "
            f"the record and kept_jobs, bench/keep_probe.exe, median of {ROUNDS}", sum(parts), reference_what,
            reference, "s", 0.02),
        *(row(f"  {what}", part, reference_what, reference, "s")
          for what, part in zip(("compile_inputs_digest (toolchain\\gcc by size and time, the six include "
                                 "folders by content)", "reading the record", "kept_jobs (each object's size "
                                 "and SHA-1)"), parts)),
    ]


COUNTER = re.compile(r"\[\s*(\d+)/(\d+)\] compiled(?:, (?:about (\d+) min|(less than a minute)) left)?")
SHARES = ((0.25, "1/4"), (0.5, "1/2"), (0.75, "3/4"))


def counter_seen(watch_path):
    """The counter line as bench/counter_watch.exe read it: (ms, done, total, shown seconds or None, text)."""
    seen = []
    with open(watch_path, encoding="utf-8", errors="replace") as watch:
        for line in watch:
            ms, _, text = line.rstrip("\n").partition("\t")
            match = COUNTER.search(text)
            if not match:
                continue
            shown = int(match.group(3)) * 60 if match.group(3) else 0 if match.group(4) else None
            seen.append((int(ms) / 1000, int(match.group(1)), int(match.group(2)), shown, text.strip()))
    return seen


def time_left_rows(sample, work, bin_dir, cores=None):
    """A first launch in a fresh copy of the sample install, its counter line
    read by bench/counter_watch.exe: how far "about N min left" was from what
    was left at 1/4, 1/2 and 3/4 of step 4's time. With cores, the launcher and
    everything it starts run on that many of the machine's cores (taskset), as
    on a smaller PC; it still runs its N compilers, as it counts the cores Wine
    reports."""
    folder = os.path.join(work, "bench time left \u00fc")
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(sample, folder)
    watch_path = os.path.join(work, "bench-counter-watch.txt")
    command = ["wine", os.path.join(bin_dir, "counter_watch.exe"), windows_path(os.path.join(folder, "VornRuckwall.exe")),
               windows_path(watch_path)]
    if cores:
        command = ["taskset", "-c", f"0-{cores - 1}"] + command
    try:
        code = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode
    finally:
        end_games(folder)
    seen = counter_seen(watch_path) if os.path.exists(watch_path) else []
    shutil.rmtree(folder, ignore_errors=True)
    if code != 0 or not seen or seen[-1][1] != seen[-1][2]:
        fail(f"the first launch watched by counter_watch.exe did not count to its end (exit code {code})")
    start_s, total = seen[0][0], seen[0][2]
    end_s = next(at for at, done, _, _, _ in seen if done == total)
    where = f"{cores} of the machine's cores (taskset)" if cores else "all cores"
    first = next((entry for entry in seen if entry[3] is not None), None)
    print(f"  time left on {where}: step 4's counter from {start_s:.1f} s to {end_s:.1f} s; " +
          "; ".join(f"{at - start_s:.1f} s {text}" for at, _, _, shown, text in seen[::max(1, len(seen) // 40)]),
          file=sys.stderr)
    rows = []
    if first:
        rows.append(row(f"step 4 on {where}: the time left first shown, at {first[1]} of {total} jobs", first[0] - start_s,
                        "step 4 from the counter's first line to its last count", end_s - start_s, "s"))
    for share, name in SHARES:
        at_s = start_s + share * (end_s - start_s)
        _, done, _, shown, text = [entry for entry in seen if entry[0] <= at_s][-1]
        left = end_s - at_s
        if shown is None:
            rows.append(row(f"  at {name} of step 4 ({done} jobs): no time left shown", left, "what was left", left,
                            "s", 0.20))
            continue
        # "less than a minute" is right for anything under a minute.
        error = max(0, left - 60) if shown == 0 else abs(shown - left)
        rows.append(row(f"  at {name} of step 4 ({done} jobs) \"{text.split(', ', 1)[1]}\": how far from what was left",
                        error, "what was left", left, "s", 0.20))
    return rows


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--time-left":
        sample, work, bin_dir = map(os.path.abspath, sys.argv[2:])
        print("\n".join(time_left_rows(sample, work, bin_dir) + time_left_rows(sample, work, bin_dir, 4)))
        return
    if len(sys.argv) != 5:
        fail("usage: first_launch_at_scale.py SAMPLE_INSTALL HUGE_INSTALL WORK_DIR BIN_DIR\n"
             "       first_launch_at_scale.py --time-left SAMPLE_INSTALL WORK_DIR BIN_DIR")
    sample, huge, work, bin_dir = map(os.path.abspath, sys.argv[1:])
    spawner, probe = (os.path.join(bin_dir, name) for name in ("bare_spawner.exe", "keep_probe.exe"))
    folder = os.path.join(work, "bench launch at scale")
    ipas = [name for name in os.listdir(sample) if name.endswith(".ipa")]
    ipa_mib = sum(os.path.getsize(os.path.join(sample, name)) for name in ipas) / (1 << 20)
    # The launcher and the bare spawner in turns, so that a change in the
    # machine's load falls on both; each figure is the median of its runs.
    # Each run's steps 3, 4 and 5 apart; the bare spawner's parts are its two
    # scripts, its compilers and its windres and link.
    launches, launcher_parts, bare_parts, done_s = [], [], [], []
    for _ in range(ROUNDS):
        figures, log_text = launch(sample, folder)
        launches.append(figures)
        launcher_parts.append([figures["step4_s"] - figures["step3_s"], figures["step5_s"] - figures["step4_s"],
                               figures["stamp_s"] - figures["step5_s"]])
        done = re.search(r"^Done in (\d+) s\.", log_text, re.M)
        done_s.append(int(done.group(1)) if done else 0)
        parts, jobs = spawn_bare(folder, log_text, spawner)
        bare_parts.append(parts)
    first_launch_s = median([whole_s(figures) for figures in launches])

    # What a start that did not finish leaves is paid for once: after a whole
    # step 4 whose link failed, and after a power loss at 90 % of the jobs.
    launch_with_failed_link(sample, folder)
    keep_parts = keep_probe_parts(probe, folder, jobs)
    after_link, kept_after_link = start_again(folder)
    on_record = launch_cut_off(sample, folder, jobs, 0.9)
    after_cut, kept_after_cut = start_again(folder)
    shutil.rmtree(folder, ignore_errors=True)  # some 700 MiB
    if kept_after_link != jobs or after_link["compiled"] != 0:
        fail(f"the start after a failed link kept {kept_after_link} of {jobs} objects")
    if kept_after_cut > on_record:
        fail(f"the start after the cut-off kept {kept_after_cut} objects, more than the {on_record} on record")
    print(f"  whole first launches: " + "; ".join(f"{whole_s(figures):.1f}" for figures in launches) +
          f" s; after the failed link {whole_s(after_link):.1f} s; after the cut-off ({kept_after_cut} kept, "
          f"{after_cut['compiled']} compiled) {whole_s(after_cut):.1f} s; keep probe {keep_parts}", file=sys.stderr)

    # The same decision at 10,000 jobs. Its whole first launch is the launch
    # whose link failed up to step 5's header and the step 5 of the start after it.
    huge_folder = os.path.join(work, "bench launch of the huge sample")
    huge_failed, huge_jobs = launch_with_failed_link(huge, huge_folder)
    huge_parts = keep_probe_parts(probe, huge_folder, huge_jobs)
    huge_after, huge_kept = start_again(huge_folder)
    shutil.rmtree(huge_folder, ignore_errors=True)
    if huge_kept != huge_jobs or huge_after["compiled"] != 0:
        fail(f"the start after a failed link of the huge sample kept {huge_kept} of {huge_jobs} objects")
    huge_first_launch_s = (huge_failed["step5_s"] - huge_failed["started_s"]) + (
        huge_after["ended_s"] - huge_after["step5_s"])
    print(f"  huge sample: steps 1 to 4 {huge_failed['step5_s'] - huge_failed['started_s']:.1f} s, after its failed "
          f"link {whole_s(huge_after):.1f} s (step 5 {huge_after['ended_s'] - huge_after['step5_s']:.1f} s); "
          f"keep probe {huge_parts}", file=sys.stderr)

    whole_first = f"whole first launch, start to the launcher's end, median of {ROUNDS}"
    what = f"first launch of the {os.path.basename(os.path.dirname(sample))} sample ({ipa_mib:.0f} MiB .ipa, {jobs} " \
           f"jobs, done in {median(done_s)} s)"
    launcher_s, bare_s = [sum(parts) for parts in launcher_parts], [sum(parts) for parts in bare_parts]
    for name, runs in (("launcher", launcher_parts), ("bare spawner", bare_parts)):
        print(f"  {name}, steps 3 + 4 + 5: " + "; ".join(" + ".join(f"{part:.1f}" for part in parts) + f" = {sum(parts):.1f}"
                                                       for parts in runs) + " s", file=sys.stderr)
    peak_at_step2 = max(figures["peak_at_step2_kib"] for figures in launches)
    # Linux's count of a process's pages is approximate: a later peak can read below an earlier one.
    peak_at_step5 = max(max(figures["peak_at_step2_kib"], figures["peak_at_step5_kib"]) for figures in launches)
    compilers_peak = max(figures["compilers_peak_kib"] for figures in launches)
    disk = max(figures["disk_at_step5"] + figures["vorn_exe"] for figures in launches) / (1 << 20)
    print("\n".join([
        row(f"{what}: steps 3 to 5, from their header to the stamp, median of {ROUNDS}", median(launcher_s),
            "bare spawner of the same command lines, same N, order, tools and Wine, in turns with it",
            median(bare_s), "s", 1.03),
        *(row(f"  step {step} alone, median of {ROUNDS}", median([parts[step - 3] for parts in launcher_parts]),
              "the bare spawner's part", median([parts[step - 3] for parts in bare_parts]), "s")
          for step in (3, 4, 5)),
        row("  the launcher's peak working set through step 1", peak_at_step2 / 1024, "the bound", 64, "MiB", 1.00),
        row("  the launcher's peak working set through step 4", peak_at_step5 / 1024, "the bound", 64, "MiB", 1.00),
        row("  the compilers' memory at once at its peak (proportional set sizes, sampled each 0.1 s)",
            compilers_peak / 1024, "the .ipa", ipa_mib, "MiB"),
        row("  disk used at the build's peak: vorn.app, build\\gen, build\\obj, vorn.exe", disk, "the .ipa",
            ipa_mib, "MiB"),
        row(f"start after a whole step 4 and a failed link ({jobs} objects kept, none compiled), to the "
            "launcher's end", whole_s(after_link), whole_first, first_launch_s, "s", 0.15),
        row("  of which its steps 3 and 4, from step 3's header to step 5's",
            after_link["step5_s"] - after_link["step3_s"], whole_first, first_launch_s, "s"),
        row("  of which its step 5, from its header to the launcher's end (the game started)",
            after_link["ended_s"] - after_link["step5_s"], whole_first, first_launch_s, "s"),
        row(f"start after a power loss at 90 % of the jobs ({kept_after_cut} of {jobs} kept, "
            f"{after_cut['compiled']} compiled), to the launcher's end", whole_s(after_cut), whole_first,
            first_launch_s, "s", 0.25),
        *keep_rows(keep_parts, jobs, whole_first, first_launch_s),
        *keep_rows(huge_parts, huge_jobs, f"whole first launch of {huge_jobs} jobs (the launch whose link failed, to "
                   "step 5, + the step 5 of the start after it)", huge_first_launch_s),
        row(f"  start after a whole step 4 and a failed link at {huge_jobs} jobs, to the launcher's end",
            whole_s(huge_after), "that whole first launch", huge_first_launch_s, "s"),
        *time_left_rows(sample, work, bin_dir),
        *time_left_rows(sample, work, bin_dir, 4),
    ]))


main()
