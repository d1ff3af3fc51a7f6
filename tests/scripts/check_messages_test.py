#!/usr/bin/env python3
"""scripts/check-messages on a small tree of its own: each case changes the
tree or the page and says whether the check passes and what it must name."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

kScript = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-messages"

# The shapes the launcher's code gives its texts: report's format and its
# arguments, a message joined over lines, a label handed to the runner and
# kept in its record, a label built by a function, a message built by one; and
# a file of its own written with fprintf, which shows nothing.
kSources = {
    "launcher/report.cpp": r'''
#include "launcher/report.h"
void report(const char* format, ...) {
  vsnprintf(text, sizeof text, format, args);
  fputs(text, stdout);
}
std::string log_path() { return base_dir + "\\build\\log.txt"; }
void fail_with_details(const std::string& message) {
  report("\nERROR: %s\n", message.c_str());
  show_error_box(message + "\n\nDetails: " + log_path());
  std::exit(1);
}
void show_error_box(const std::string& text) { message_box(nullptr, text.c_str(), kBoxTitle, kIcon); }
''',
    "platform/runner.cpp": r'''
Child run_logged(const std::string& command_line, const std::string& label) {
  Child child;
  child.label = label;
  if (!start(command_line)) report("cannot start: %s\n", command_line.c_str());  // not "a comment"
  return child;
}
int wait_logged(Child& child) {
  const std::string output = read(child);
  if (code != 0) report("\n--- %s failed ---\n%s\n", child.label.c_str(), output.c_str());
  return code;
}
void run_step(const std::string& command, const std::string& label) {
  Child child = run_logged(command, label);
  if (wait_logged(child) != 0) fail_with_details(label + " failed.");
}
''',
    "pipeline/steps.cpp": r'''
/* fail_with_details("In a comment, no message."); */
static std::string job_label(const Job& job) { return "building " + job.source; }
static std::string wrong_copy(const std::string& digest) {
  return std::string("Not the right copy.\n\nfound: ") + digest + "\n\nTry another.";
}
void steps(const Jobs& jobs) {
  report("Step 1/2: the copy\n");
  if (!found) {
    fail_with_details("Put the file next to the program "
                      "and start it again.\n"
                      "(It is not included.)");
  }
  if (digest != kExpected) fail_with_details(wrong_copy(digest));
  report("  %zu jobs, %d at a time, 100%% sure\n", jobs.size(), 4);
  run_step(tool_command(), "the tool");
  for (const Job& job : jobs) run_logged(job.command, job_label(job));
  fail_with_details(quick ? "Quick failed." : "Slow failed.");
}
void write_stamp(const std::string& path) {
  FILE* stamp = fopen(path.c_str(), "w");
  fprintf(stamp, "%s %s\n", kLauncherVersion, kExpectedDigest);
}
''',
}

kPage = """# Messages
```
ERROR: <message>
Details: <folder>\\build\\log.txt
```
```
cannot start: <command>
```
```
--- the tool failed ---
<what it said>
```
```
--- building <job> failed ---
```
```
the tool failed.
```
```
--- <step> failed ---
<step> failed.
```
```
Step 1/2: the copy
```
```
Put the file next to the program and start it again.
(It is not included.)
```
```
Not the right copy.

found: <digest>

Try another.
```
```
  <count> jobs, <count> at a time, 100% sure
```
```
Quick failed.
```
```
Slow failed.
```
"""


kWrongCopy = kSources["pipeline/steps.cpp"][kSources["pipeline/steps.cpp"].index("static std::string wrong_copy"):
                                            kSources["pipeline/steps.cpp"].index("void steps")]


def run_check(sources, page):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, text in sources.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text, encoding="utf-8")
        (root / "docs").mkdir()
        (root / "docs" / "messages.md").write_text(page, encoding="utf-8")
        result = subprocess.run([sys.executable, str(kScript), "--root", str(root)],
                                capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr


def changed(base, old, new):
    assert old in base, old
    return base.replace(old, new, 1)


def source_change(name, old, new):
    return {**kSources, name: changed(kSources[name], old, new)}



# name, sources, page, expected exit code, texts the output must hold
kCases = [
    ("every line has its entry", kSources, kPage, 0, ["15 lines the launcher can show"]),
    ("a new report line without an entry",
     source_change("pipeline/steps.cpp", 'report("Step 1/2: the copy\\n");',
                   'report("Step 1/2: the copy\\n");\n  report("  the copy is new: %s\\n", name);'),
     kPage, 1, ["pipeline/steps.cpp:", "no entry in messages.md for: the copy is new: <...>"]),
    ("the second line of a message joined over source lines",
     kSources, changed(kPage, "(It is not included.)\n", ""), 1,
     ["no entry in messages.md for: (It is not included.)"]),
    ("a label given to run_step, as the box says it",
     kSources, changed(kPage, "```\nthe tool failed.\n```\n", ""), 1,
     ["no entry in messages.md for: the tool failed."]),
    ("a new label given to run_step",
     source_change("pipeline/steps.cpp", 'run_step(tool_command(), "the tool");',
                   'run_step(tool_command(), "the tool");\n  run_step(tool_command(), "a second tool");'),
     kPage, 1, ["for: --- a second tool failed ---", "for: a second tool failed."]),
    ("a label built by a function, in the runner's failure block",
     kSources, changed(kPage, "```\n--- building <job> failed ---\n```\n", ""), 1,
     ["for: --- building <...> failed ---"]),
    ("a line of a message built by a function",
     kSources, changed(kPage, "found: <digest>\n", ""), 1, ["for: found: <...>"]),
    ("one arm of a choice between two messages",
     kSources, changed(kPage, "```\nSlow failed.\n```\n", ""), 1, ["for: Slow failed."]),
    ("a text in the prose of the page is no entry",
     kSources, changed(kPage, "```\nQuick failed.\n```\n", "When it is quick: `Quick failed.`\n"), 1,
     ["for: Quick failed."]),
    ("a value written out where the code fills one in is no entry",
     kSources, changed(kPage, "cannot start: <command>", "cannot start: g++.exe"), 1,
     ["for: cannot start: <...>"]),
    ("an entry whose text is no longer in the code",
     kSources, kPage + "```\nCould not do the old thing.\n```\n", 1,
     ["messages.md:", "no such line in the code: Could not do the old thing."]),
    ("a message the check cannot read",
     source_change("pipeline/steps.cpp", 'fail_with_details(wrong_copy(digest));',
                   'fail_with_details(message_from(table, 3));'),
     kPage, 1, ["pipeline/steps.cpp:", "fail_with_details: the text is no literal that can be followed"]),
    ("a format made of values only",
     source_change("pipeline/steps.cpp", 'report("Step 1/2: the copy\\n");',
                   'report("Step 1/2: the copy\\n");\n  report("%s\\n", text);'),
     kPage, 1, ["pipeline/steps.cpp:", "report: the text is no literal that can be followed"]),
    ("a text that moves to a file of its own",
     {**source_change("pipeline/steps.cpp", kWrongCopy, ""), "pipeline/copy_message.cpp": kWrongCopy},
     changed(kPage, "found: <digest>\n", ""), 1, ["for: found: <...>"]),
    ("a variable named as a value, read as far as it can be followed",
     source_change("pipeline/steps.cpp", "  if (digest != kExpected)",
                   '  const std::string path = log_path();\n  report("  cannot remove %s\\n", path.c_str());\n'
                   "  if (digest != kExpected)"),
     kPage + "```\n  cannot remove <path>\n```\n", 1,
     ["pipeline/steps.cpp:15: no entry in messages.md for: cannot remove <...>\\build\\log.txt"]),
    # Each of the following reads as placeholders what the check cannot follow
    # (the page has the entries those lines would need): it must fail, not read less.
    ("the runner's label parameter renamed",
     source_change("platform/runner.cpp",
                   'const std::string& label) {\n  Child child = run_logged(command, label);\n'
                   '  if (wait_logged(child) != 0) fail_with_details(label + " failed.");',
                   'const std::string& name) {\n  Child child = run_logged(command, name);\n'
                   '  if (wait_logged(child) != 0) fail_with_details(name + " failed.");'),
     kPage, 1, ["platform/runner.cpp:15: run_step's parameter name, which the check does not follow",
                "in the text of fail_with_details at platform/runner.cpp:15"]),
    ("the label parameter that the record keeps renamed",
     source_change("platform/runner.cpp", "const std::string& label) {\n  Child child;\n  child.label = label;",
                   "const std::string& step) {\n  Child child;\n  child.label = step;"),
     kPage, 1, ["platform/runner.cpp:10: .label, which no function sets from its parameter label",
                "in the text of report at platform/runner.cpp:10"]),
    ("the record's label renamed",
     {**kSources, "platform/runner.cpp": kSources["platform/runner.cpp"].replace(".label", ".step")},
     kPage, 1, ["platform/runner.cpp:10: the member step, which the check does not follow"]),
    ("a new wrapper around report",
     source_change("pipeline/steps.cpp", "void steps(const Jobs& jobs) {",
                   'static void note(const char* text) { report("  note: %s\\n", text); }\n'
                   'void steps(const Jobs& jobs) {\n  note("the copy is new");'),
     kPage + "```\n  note: <text>\n```\n", 1, ["pipeline/steps.cpp:7: note's parameter text, which the check does not follow",
                "in the text of report at pipeline/steps.cpp:7"]),
    ("a new wrapper that hands its format on to report",
     source_change("pipeline/steps.cpp", "void steps(const Jobs& jobs) {",
                   "static void say(const char* format, int n) { report(format, n); }\n"
                   'void steps(const Jobs& jobs) {\n  say("%d left", 3);'),
     kPage, 1, ["pipeline/steps.cpp:7: say's parameter format, which the check does not follow"]),
    ("a new wrapper around fail_with_details",
     source_change("pipeline/steps.cpp", "void steps(const Jobs& jobs) {",
                   'static void give_up(const std::string& why) { fail_with_details("Gave up: " + why); }\n'
                   'void steps(const Jobs& jobs) {\n  give_up("the copy is damaged");'),
     kPage + "```\nGave up: <why>\n```\n", 1, ["pipeline/steps.cpp:7: give_up's parameter why, which the check does not follow"]),
    ("a new wrapper around the box",
     source_change("pipeline/steps.cpp", "void steps(const Jobs& jobs) {",
                   "static void tell(const std::string& what) { show_error_box(what); }\n"
                   'void steps(const Jobs& jobs) {\n  tell("Closed.");'),
     kPage, 1, ["pipeline/steps.cpp:7: tell's parameter what, which the check does not follow"]),
    ("a new wrapper that prints to a stream it is given",
     source_change("pipeline/steps.cpp", "void steps(const Jobs& jobs) {",
                   'static void log_line(FILE* to, const char* line) { fprintf(to, "%s\\n", line); }\n'
                   'void steps(const Jobs& jobs) {\n  log_line(BuildLog, "a line");'),
     kPage, 1, ["pipeline/steps.cpp:7: a stream that the check cannot tell from the console and the log: to"]),
    ("a text built piece by piece",
     source_change("pipeline/steps.cpp", "  if (digest != kExpected)",
                   '  std::string why = "the copy";\n  why += " is damaged";\n'
                   '  fail_with_details("Stopped: " + why);\n  if (digest != kExpected)'),
     kPage + "```\nStopped: <why>\n```\n", 1, ["pipeline/steps.cpp:16: why, built piece by piece with +=, which the check does not follow"]),
    ("a text written into a buffer",
     source_change("pipeline/steps.cpp", "  if (digest != kExpected)",
                   '  char why[64];\n  snprintf(why, sizeof why, "Only %d left.", n);\n'
                   '  fail_with_details("Stopped. " + std::string(why));\n  if (digest != kExpected)'),
     kPage + "```\nStopped. <why>\n```\n", 1, ["pipeline/steps.cpp:16: why, which the check cannot follow to a text"]),
    ("a text cut by a call on it",
     source_change("pipeline/steps.cpp", "  if (digest != kExpected)",
                   '  fail_with_details(std::string("Not stopped.").substr(4));\n  if (digest != kExpected)'),
     kPage, 1, ["pipeline/steps.cpp:14: a text changed by .substr(), which the check does not follow"]),
    ("an output function renamed",
     {name: text.replace("fail_with_details", "fail_and_show") for name, text in kSources.items()},
     kPage, 1, ["kSinks lists fail_with_details with its text in parameter message",
                "launcher/report.cpp:9: fail_and_show's parameter message, which the check does not follow"]),
    ("a text put on the console as it is",
     source_change("pipeline/steps.cpp", 'report("Step 1/2: the copy\\n");',
                   'report("Step 1/2: the copy\\n");\n  fputs("  put as it is\\n", stdout);'),
     kPage, 1, ["no entry in messages.md for: put as it is"]),
]


class CheckMessages(unittest.TestCase):
    def test_cases(self):
        for name, sources, page, exit_code, texts in kCases:
            with self.subTest(name):
                code, output = run_check(sources, page)
                self.assertEqual(code, exit_code, output)
                for text in texts:
                    self.assertIn(text, output)
                # The message in a comment of the tree is never asked for.
                self.assertNotIn("In a comment", output)


if __name__ == "__main__":
    unittest.main(verbosity=2)
