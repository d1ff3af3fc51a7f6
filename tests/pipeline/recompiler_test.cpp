// Step 3: the two recompiler scripts, their command lines and their failures.
#include "pipeline/recompiler.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/pipeline/pipeline_checks.h"

namespace {

TEST(RecompilerCommands, EveryPathQuotedPythonIsolated) {
  const std::string b = "C:\\Spiele\\Vorn \xC3\x9C Ω";
  const Workspace ws = make_workspace(b);
  // Ends inside an open quote, right after the tools folder, so each expectation below goes on
  // with the script's name and closes the quote itself. The spaces in the folder name are what
  // make the quoting matter.
  const std::string head = "\"" + b + "\\toolchain\\python\\python.exe\" -I \"" + b + "\\recomp\\tools\\";
  EXPECT_EQ(emit_command(ws), head + "emit.py\" \"" + b + "\\vorn.app\\vorn\" \"" + b + "\\build\\gen\"");
  EXPECT_EQ(bindings_command(ws), head + "gen_bindings.py\" \"" + b + "\\vorn.app\\vorn\" \"" + b +
                                      "\\build\\gen\" \"" + b + "\\recomp\\runtime\"");
}

TEST(Recompiler, FailingEmitShowsItsOutputAndStopsBeforeBindings) {
  const std::string base = make_install_folder("emit fails \xC3\xA9");
  place_game_binary(base);
  // Output and error text go to separate streams, yet the block expected below holds both, in the
  // order they were written.
  set_script(base, {"python.exe\temit.py\tout=first line\\n\terr=second line\\n\texit=1"});
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.box_text, failure_box(base, "recompiler (emit) failed."));
  const std::string block = "\n--- recompiler (emit) failed ---\nfirst line\nsecond line\n\n";
  EXPECT_TRUE(on_screen(run, block + "ERROR: recompiler (emit) failed.")) << run.screen;
  const std::string log = build_log(base);
  // The log has CR LF line ends and one more blank line before ERROR than the screen text above.
  EXPECT_NE(log.find("\r\n--- recompiler (emit) failed ---\r\nfirst line\r\nsecond line\r\n\r\n\r\nERROR: "
                     "recompiler (emit) failed.\r\n"),
            std::string::npos)
      << log;
  // A single python.exe start is the emit script's; a second one would mean that the bindings
  // script ran despite the failure.
  EXPECT_EQ(starts_of(base, "python.exe").size(), 1u);
  EXPECT_EQ(log.find("gen_bindings.py"), std::string::npos);
  // The step's captured output is removed after a failure as well, once it has been copied into
  // the log.
  EXPECT_FALSE(path_exists(base + "\\build\\step.log"));
}

TEST(Recompiler, FailingBindingsStopsBeforeTheCompilers) {
  const std::string base = make_install_folder("bindings fail");
  place_game_binary(base);
  // The text has no line end of its own, unlike in the emit test, but the block below must still
  // close its line.
  set_script(base, {"python.exe\tgen_bindings.py\tout=no bindings\texit=2"});
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.box_text, failure_box(base, "recompiler (bindings) failed."));
  EXPECT_TRUE(on_screen(run, "\n--- recompiler (bindings) failed ---\nno bindings\n")) << run.screen;
  // Emit has no rule here and succeeds, so the two starts are emit and then the failing bindings
  // script.
  EXPECT_EQ(starts_of(base, "python.exe").size(), 2u);
  EXPECT_TRUE(compile_starts(base).empty());
  EXPECT_EQ(build_log(base).find("Step 4/5"), std::string::npos);
}

TEST(Recompiler, MissingInterpreterCannotStartAndShowsNoFailureBlock) {
  const std::string base = make_install_folder("no python \xC3\xB8 here");
  place_game_binary(base);
  // Only the interpreter is missing, so the first step fails when its process is created, not
  // through an exit code.
  DeleteFileA((base + "\\toolchain\\python\\python.exe").c_str());
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.box_text, failure_box(base, "recompiler (emit) failed."));
  const std::string command = "\"" + base + "\\toolchain\\python\\python.exe\" -I \"" + base +
                              "\\recomp\\tools\\emit.py\" \"" + base + "\\vorn.app\\vorn\" \"" + base +
                              "\\build\\gen\"";
  // The line that names the whole command stands in place of a failure block, since a tool that
  // never ran has no output to show.
  EXPECT_TRUE(on_screen(run, "cannot start: " + command + "\n\nERROR: recompiler (emit) failed.")) << run.screen;
  const std::string log = build_log(base);
  EXPECT_NE(log.find("> " + command + "\r\ncannot start: " + command + "\r\n\r\nERROR: recompiler (emit) failed.\r\n"),
            std::string::npos)
      << log;
  // Searching for the common beginning rules out a block for either script.
  EXPECT_EQ(log.find("--- recompiler"), std::string::npos);
  // The journal stays empty because no tool was started at all, before or after the failed one.
  EXPECT_TRUE(tool_starts(base).empty());
}

}  // namespace
