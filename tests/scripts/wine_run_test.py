#!/usr/bin/env python3
"""cmake/wine-run, CTest's runner of Windows programs, with a stand-in for wine
on PATH: each case says what the program printed and how its process ended,
and what CTest must be told."""

import os
import pathlib
import subprocess
import tempfile
import unittest

kRunner = pathlib.Path(__file__).resolve().parents[2] / "cmake" / "wine-run"
kAbort = "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion `ns != LM_ID_BASE || i == nloaded' failed!\n"
kPassed = "[  PASSED  ] 1 test.\r\ntest program's exit code: 0\r\n"
kFailed = "[  FAILED  ] 1 test, listed below:\r\ntest program's exit code: 1\r\n"

# name, the program's output, its error output, the process's exit status, what the runner exits with
kCases = [
    ("a pass", kPassed, "", 0, 0),
    ("a failure", kFailed, "", 1, 1),
    ("the loader's abort after a pass", kPassed, kAbort, 134, 0),
    ("the loader's abort after a failure", kFailed, kAbort, 134, 1),
    # The abort before the verdict, another crash at exit, or output after the verdict: the process's own end.
    ("the loader's abort before the verdict", "[ RUN      ] A.B\r\n", kAbort, 134, 134),
    ("another crash after a pass", kPassed, "wine: Unhandled page fault\n", 134, 134),
    ("output after the verdict", kPassed + "more\r\n", kAbort, 134, 134),
]


def stand_in_wine(folder, out, err, status):
    (folder / "out.txt").write_text(out, newline="")
    (folder / "err.txt").write_text(err, newline="")
    wine = folder / "wine"
    wine.write_text(f'#!/bin/sh\ncat "{folder}/out.txt"\ncat "{folder}/err.txt" >&2\nexit {status}\n')
    wine.chmod(0o755)


class WineRun(unittest.TestCase):
    def test_cases(self):
        for name, out, err, status, expected in kCases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                folder = pathlib.Path(folder)
                stand_in_wine(folder, out, err, status)
                env = dict(os.environ, PATH=f"{folder}:{os.environ['PATH']}")
                run = subprocess.run([str(kRunner), "program.exe"], capture_output=True, env=env)
                self.assertEqual(run.returncode, expected)
                # Whatever the verdict, everything the program wrote reaches CTest.
                self.assertEqual(run.stdout.decode(), out)
                self.assertEqual(run.stderr.decode(), err)


if __name__ == "__main__":
    unittest.main()
