#!/usr/bin/env python3
"""The sample kit's emit.py and make_large_game.py, run on the host.

Usage: sample_kit_test.py SOURCE_DIR WORK_DIR
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

SOURCE_DIR, WORK_DIR = sys.argv[1], sys.argv[2]
EMIT = os.path.join(SOURCE_DIR, "sample", "recomp", "tools", "emit.py")
MAKE = os.path.join(SOURCE_DIR, "sample", "make_large_game.py")
FIXTURE = os.path.join(SOURCE_DIR, "tests", "fixtures", "vorn")
# Names and bytes of the 36 sources that emit.py has always written for the fixture.
FIXTURE_SOURCES_SHA1 = "f489e4a2120bf1f4c9bcfb9cca710114caf0aed9"


def run(*args):
    return subprocess.run([sys.executable, "-I", *args], capture_output=True, text=True)


def folder_sha1(folder):
    digest = hashlib.sha1()
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as source:
            digest.update(name.encode() + b"\0" + source.read())
    return digest.hexdigest()


class Kit(unittest.TestCase):
    def setUp(self):
        os.makedirs(WORK_DIR, exist_ok=True)
        self.dir = tempfile.mkdtemp(dir=WORK_DIR)
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def emit(self, vorn):
        gen = tempfile.mkdtemp(dir=self.dir)
        return run(EMIT, vorn, gen), gen

    def make_game(self, *options):
        done = run(MAKE, "game", self.path("vorn"), *options)
        self.assertEqual(done.returncode, 0, done.stderr)
        return self.path("vorn")

    def test_the_fixture_lifts_into_the_same_36_sources(self):
        done, gen = self.emit(FIXTURE)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, "emit: 36 functions, 1390 instructions from 6000 bytes\n")
        self.assertEqual(folder_sha1(gen), FIXTURE_SOURCES_SHA1)

    def test_a_generated_game_lifts_into_its_functions_with_the_sizes_of_lifted_code(self):
        done, gen = self.emit(self.make_game("--functions", "3000"))
        self.assertEqual(done.returncode, 0, done.stderr)
        sizes = [os.path.getsize(os.path.join(gen, name)) for name in os.listdir(gen)]
        self.assertEqual(len(sizes), 3000)
        self.assertRegex(done.stdout, r"^emit: 3000 functions, ")
        few_kib = sum(1 for size in sizes if 1024 <= size < 8 * 1024)
        tens_of_kib = sum(1 for size in sizes if 10 * 1024 <= size < 100 * 1024)
        hundreds_of_kib = sum(1 for size in sizes if size >= 150 * 1024)
        self.assertGreater(few_kib, 2400)
        self.assertGreater(tens_of_kib, 250)
        self.assertTrue(10 <= hundreds_of_kib <= 60, hundreds_of_kib)

    def test_small_sizes_are_all_of_a_few_kib(self):
        done, gen = self.emit(self.make_game("--functions", "300", "--sizes", "small"))
        self.assertEqual(done.returncode, 0, done.stderr)
        sizes = [os.path.getsize(os.path.join(gen, name)) for name in os.listdir(gen)]
        self.assertEqual(len(sizes), 300)
        self.assertLess(max(sizes), 8 * 1024)

    def test_a_function_table_that_does_not_cover_the_words_is_refused(self):
        with open(self.make_game("--functions", "20"), "rb") as vorn:
            data = vorn.read()
        cases = {"one word more": data + b"\0\0\0\0", "one word less": data[:-4],
                 "no functions": data[:4] + struct.pack("<I", 0) + data[8:],
                 "a table longer than the file": data[:4] + struct.pack("<I", len(data)) + data[8:]}
        for name, bytes_ in cases.items():
            with self.subTest(name):
                with open(self.path("broken"), "wb") as broken:
                    broken.write(bytes_)
                done, gen = self.emit(self.path("broken"))
                self.assertEqual(done.returncode, 1)
                self.assertIn("is not the sample game's executable", done.stderr)
                self.assertEqual(os.listdir(gen), [])

    def test_the_generator_writes_the_same_bytes_on_every_run_and_its_seed_changes_them(self):
        outputs = []
        for seed in ["1", "1", "2"]:
            vorn, ipa = self.path(f"vorn{len(outputs)}"), self.path(f"game{len(outputs)}.ipa")
            self.assertEqual(run(MAKE, "game", vorn, "--functions", "50", "--seed", seed).returncode, 0)
            self.assertEqual(run(MAKE, "ipa", vorn, ipa, "--mib", "2", "--entries", "40", "--seed", seed).returncode, 0)
            with open(vorn, "rb") as game, open(ipa, "rb") as package:
                outputs.append((game.read(), package.read()))
        self.assertEqual(outputs[0], outputs[1])
        self.assertNotEqual(outputs[0][0], outputs[2][0])
        self.assertNotEqual(outputs[0][1], outputs[2][1])

    def test_the_ipa_holds_the_game_and_assets_of_the_size_asked_for(self):
        vorn = self.make_game("--functions", "40")
        done = run(MAKE, "ipa", vorn, self.path("game.ipa"), "--mib", "40", "--entries", "400")
        self.assertEqual(done.returncode, 0, done.stderr)
        with zipfile.ZipFile(self.path("game.ipa")) as ipa, open(vorn, "rb") as game:
            entries = ipa.infolist()
            self.assertEqual(ipa.read("Payload/vorn.app/vorn"), game.read())
            self.assertIsNone(ipa.testzip())
        self.assertEqual(len(entries), 400)
        in_app = [e for e in entries if e.filename.startswith("Payload/vorn.app/")]
        self.assertEqual(len(in_app), 399)
        self.assertAlmostEqual(sum(e.file_size for e in entries) / (1 << 20), 40, delta=1)
        # A few entries of a tenth of the whole; both kinds of entry; random bytes that deflate cannot shrink.
        self.assertGreaterEqual(sum(1 for e in entries if e.file_size >= 2 << 20), 3)
        self.assertEqual({e.compress_type for e in in_app}, {zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED})
        deflated = [e for e in in_app if e.compress_type == zipfile.ZIP_DEFLATED and e.file_size > 4096]
        self.assertTrue(any(e.compress_size >= e.file_size for e in deflated))
        self.assertTrue(any(e.compress_size < e.file_size * 0.6 for e in deflated))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
