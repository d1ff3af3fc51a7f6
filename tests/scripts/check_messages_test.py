#!/usr/bin/env python3
"""scripts/check-messages on a small tree of its own: the project's messages.h
and page, and a few sources that show their texts by name. Each case changes
the tree and says whether the check passes and what it must name."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

kProject = pathlib.Path(__file__).resolve().parents[2]
kScript = kProject / "scripts" / "check-messages"
kNames = "reporting/messages.h"
kPage = "docs/messages.md"

# Texts shown by name, and literals that are no shown text: a digest, a device
# name, a file of its own, a comment.
kSources = {
    "launcher/console.cpp": '''void open_console() {
  freopen("CONOUT$", "w", stdout);
  SetConsoleTitleA(kConsoleTitle);  // not report("a comment")
}
''',
    "pipeline/steps.cpp": '''void steps() {
  report(kStep1Header);
  snprintf(text, sizeof text, "%08x", digest);
  fprintf(stamp, "stamp %s\\n", version);
  run_step(windres_command(ws), kStepManifest);
  if (failed) fail_with_details(kStepFailed, kStepLinking);
}
''',
}
# A new message of the kind the next steps add: a value filled in from a buffer.
kNewName = 'constexpr char kFreeSpace[] =\n    "  %s free on the disk "\n    "(%zu%% of it)\\n";\n'
kNewEntry = "\n```\n  <room> free on the disk (<share>% of it)\n```\n"


def line_of(text, part):
    return text[:text.index(part)].count("\n") + 1


class CheckMessages(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.root = pathlib.Path(folder.name)
        for name, text in kSources.items():
            self.write(name, text)
        for name in (kNames, kPage):
            self.write(name, (kProject / name).read_text(encoding="utf-8"))

    def write(self, name, text):
        (self.root / name).parent.mkdir(parents=True, exist_ok=True)
        (self.root / name).write_text(text, encoding="utf-8")

    def text(self, name):
        return (self.root / name).read_text(encoding="utf-8")

    def check(self):
        run = subprocess.run([sys.executable, str(kScript), "--root", str(self.root)],
                             capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr

    def assert_fails_naming(self, where):
        code, output = self.check()
        self.assertEqual(code, 1, output)
        self.assertIn(where, output)
        self.assertEqual(output.count("\n"), 2, output)  # that one difference and the summary

    def test_passes_on_the_project_page(self):
        code, output = self.check()
        self.assertEqual(code, 0, output)

    def test_a_new_message_needs_its_entry(self):
        self.write(kNames, self.text(kNames) + kNewName)
        number = line_of(self.text(kNames), "kFreeSpace")
        self.assert_fails_naming(f"{kNames}:{number}: no entry in {kPage} for: <...> free on the disk (<...>% of it)")
        self.write(kPage, self.text(kPage) + kNewEntry)
        code, output = self.check()
        self.assertEqual(code, 0, output)

    def test_a_text_in_another_form_fails(self):
        self.write(kNames, self.text(kNames) + 'inline constexpr const char* kFreeSpace = "  %s free\\n";\n')
        self.assert_fails_naming(f"{kNames}:{line_of(self.text(kNames), 'kFreeSpace')}: a text not named as")

    def test_an_entry_whose_text_is_gone_fails(self):
        names = self.text(kNames)
        start = names.index("constexpr char kVersionOk[]")
        self.write(kNames, names[:start] + names[names.index("\n", start) + 1:])
        number = line_of(self.text(kPage), "\n  Vorn Ruckwall v1.0 - OK\n") + 1
        self.assert_fails_naming(f"{kPage}:{number}: no named text in {kNames} has this line: Vorn Ruckwall v1.0 - OK")

    def test_a_text_in_place_fails(self):
        calls = (
            'report("  %s free on the disk\\n", room);',
            'report(log.held ? kLogInUse : "cannot create log file: %s\\n", path);',
            'fail_with_details(\n      "Could not free the disk.");',
            'fprintf(BuildLog, "  %zu compiled\\n", total);',
            'printf("\\n");',
            'run_step(link_command(ws), "linking");',
            'show_error_box(formatted("%s is full", disk));',
        )
        for call in calls:
            with self.subTest(call=call):
                self.write("platform/disk.cpp", "#include <cstdio>\n\nvoid disk() {\n  " + call + "\n}\n")
                self.assert_fails_naming("platform/disk.cpp:4: ")


if __name__ == "__main__":
    unittest.main()
