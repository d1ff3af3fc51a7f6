// A first launch ended at a chosen moment, as Task Manager or a power loss ends
// it, and started again: the next start builds whole and starts the game.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <regex>

#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/harness/ipa_writer.h"
#include "tests/harness/power_loss.h"
#include "tests/launcher/launcher_checks.h"

namespace {

// A first launch and its state before the start that is cut off.
enum class Install {
  fresh,            // the game's executable in place, nothing built
  rebuilt,          // a built game, started with --rebuild
  app_folder_lost,  // a built game whose vorn.app went missing, with the .ipa beside it
};

struct Moment {
  const char* name;
  Install install;
  // Script lines of the cut-off start; "signal=" followed by nothing is
  // completed with this test's own event name.
  std::vector<std::string> script;
  // Without a script line that signals: the file in the install folder whose
  // appearance is the moment.
  const char* appears = "";
  // What the next start's step 1 prints after its header.
  std::function<std::string(const std::string& base)> step1;
  // What the cut-off start left, as the moment promises it.
  std::function<void(const std::string& base)> expect_left = [](const std::string&) {};
  // What the player's PC did to the install before the cut-off start.
  std::function<void(const std::string& base)> prepare = [](const std::string&) {};
};

enum class Ending { launcher_alone, with_everything_it_started };

// An entry that takes seconds to write: vorn.app\vorn is written first, so a
// start cut off inside it leaves the game's executable beside half a folder.
const std::size_t kSlowEntryBytes = std::size_t(128) << 20;

std::vector<IpaEntry> slow_game_entries() {
  std::vector<IpaEntry> entries = game_entries();
  entries.insert(entries.begin() + 5, {"Payload/vorn.app/slow.bin", std::string(kSlowEntryBytes, '\0')});
  return entries;
}

std::string extracted_again(const std::string& base) {
  return "  the last extraction did not finish; extracting again\n  extracting " + base +
         "\\game.ipa\n  extracted 4 files\n";
}

std::string reused(const std::string&) { return "  using existing vorn.app folder\n"; }

void half_an_extraction(const std::string& base) {
  EXPECT_TRUE(path_exists(base + "\\vorn.app\\vorn"));
  EXPECT_FALSE(path_exists(base + "\\vorn.app\\Sub\\x.png"));
}

void half_a_game(const std::string& base) {
  EXPECT_EQ(read_bytes(base + "\\vorn.exe").size(), read_bytes(base + "\\harness-game.exe").size() / 2);
}

std::string stamp_of(const std::string& base) { return base + "\\build\\stamp.txt"; }
std::string marker_of(const std::string& base) { return base + "\\build\\extracting.txt"; }

// A stamp restored from a backup or copied from a disc: read-only.
void read_only_stamp(const std::string& base) {
  ASSERT_TRUE(SetFileAttributesA(stamp_of(base).c_str(), FILE_ATTRIBUTE_READONLY));
}

void half_a_game_under_no_stamp(const std::string& base) {
  half_a_game(base);
  EXPECT_FALSE(path_exists(stamp_of(base))) << "a stamp vouches for half a vorn.exe";
  SetFileAttributesA(stamp_of(base).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A marker left by an earlier cut-off start, hidden (by a tool that hides what it backs up).
void hidden_marker(const std::string& base) {
  write_bytes(marker_of(base), "");
  ASSERT_TRUE(SetFileAttributesA(marker_of(base).c_str(), FILE_ATTRIBUTE_HIDDEN));
}

// Windows would not write a hidden file anew; the launcher made it plain first.
void half_an_extraction_under_a_plain_marker(const std::string& base) {
  half_an_extraction(base);
  const DWORD attributes = GetFileAttributesA(marker_of(base).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_FALSE(path_exists(stamp_of(base)));
}

std::string last_line(const std::string& text) {
  const std::string::size_type end = text.size() < 2 ? 0 : text.rfind('\n', text.size() - 2);
  return end == std::string::npos ? text : text.substr(end + 1);
}

std::string event_name() { return "cut-off-" + std::to_string(GetCurrentProcessId()); }

std::vector<std::string> with_event(std::vector<std::string> script) {
  for (std::string& line : script) {
    std::string::size_type at = line.find("signal=");
    if (at != std::string::npos) line.insert(at + 7, event_name());
  }
  return script;
}

void lay_out(const std::string& base, Install install) {
  if (install == Install::fresh) {
    place_game_binary(base);
    return;
  }
  place_built_game(base);
  if (install == Install::app_folder_lost) {
    remove_tree(base + "\\vorn.app");
    ASSERT_TRUE(write_ipa(base + "\\game.ipa", game_entries()));
  }
}

// Waits for the moment: the event a tool sets, or a file that appears.
bool reach(const Moment& moment, const std::string& base, HANDLE event, const LauncherStart& start) {
  if (*moment.appears == '\0') return WaitForSingleObject(event, 120000) == WAIT_OBJECT_0;
  const std::string path = base + "\\" + moment.appears;
  for (int waited = 0; waited < 120000 && !launcher_ended_within(start, 0); waited += 2) {
    if (path_exists(path)) return true;
    Sleep(2);
  }
  return false;
}

void PrintTo(const Moment& moment, std::ostream* out) { *out << moment.name; }
void PrintTo(Ending ending, std::ostream* out) {
  *out << (ending == Ending::launcher_alone ? "the launcher alone" : "with everything it started");
}

class CutOff : public testing::TestWithParam<std::tuple<Moment, Ending>> {};

TEST_P(CutOff, TheNextStartBuildsWholeAndStartsTheGame) {
  const auto& [moment, ending] = GetParam();
  const bool alone = ending == Ending::launcher_alone;
  const std::string base = make_install_folder(std::string("cut off ü ") + moment.name + (alone ? " alone" : " all"));
  lay_out(base, moment.install);
  moment.prepare(base);
  if (*moment.appears != '\0') {
    ASSERT_TRUE(write_ipa(base + "\\game.ipa", slow_game_entries()));
  }
  set_script(base, with_event(moment.script));
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, ("vorn-harness-" + event_name()).c_str());

  LauncherStart first = start_launcher(base, {moment.install == Install::rebuilt ? "--rebuild first" : "first"});
  ASSERT_TRUE(first.process);
  const bool reached = reach(moment, base, event, first);
  CloseHandle(event);
  if (alone) {
    end_launcher(first);
  } else {
    end_launcher_and_descendants(first);
  }
  const std::vector<ToolStart> left_running = tools_still_running(base, 1000);
  end_launcher_and_tools(first, base);  // whatever was left, so that it cannot disturb the next start
  const LauncherRun cut = finish_launcher(first);
  end_wine_leftovers_in(base);
  ASSERT_TRUE(reached) << "the moment never came: " << build_log(base);
  EXPECT_TRUE(left_running.empty()) << left_running.size() << " tools of the cut-off start still ran 1 s after it";
  EXPECT_FALSE(cut.box_seen) << cut.box_text;
  EXPECT_FALSE(path_exists(base + "\\game-started.txt"));
  moment.expect_left(base);

  set_script(base, {});
  const LauncherRun next = run_launcher(base, {"after \"a b\""});
  EXPECT_EQ(next.exit_code, 0) << next.screen;
  EXPECT_TRUE(next.console_seen);
  EXPECT_FALSE(next.box_seen) << next.box_text;
  const GameStart game = wait_for_game(base);
  EXPECT_EQ(game.command_line, quoted_game(base) + " after \"a b\"");
  const std::string log = without_crlf(build_log(base));
  EXPECT_TRUE(begins_with(log, kBannerText + "Step 1/5: game data\n" + moment.step1(base) +
                                   "Step 2/5: checking game version\n  Vorn Ruckwall v1.0 - OK\nStep 3/5"))
      << log;
  const std::string::size_type step4 = log.find("\nStep 4/5");
  EXPECT_LT(step4, log.find("\nStep 5/5: linking vorn.exe\n", step4)) << log;
  EXPECT_TRUE(std::regex_match(last_line(log), std::regex("Done in [0-9]+ s. Starting the game...\n"))) << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  EXPECT_EQ(read_bytes(base + "\\vorn.exe"), read_bytes(base + "\\harness-game.exe"));
  EXPECT_EQ(build_left_after_a_cut(base), (std::vector<std::string>{"build_log.txt", "setup.lock", "stamp.txt"}))
      << "left in build\\obj: " << testing::PrintToString(folder_names(base + "\\build\\obj"));
  if (*moment.appears != '\0') {
    EXPECT_EQ(read_bytes(base + "\\vorn.app\\slow.bin").size(), kSlowEntryBytes);
    EXPECT_EQ(read_bytes(base + "\\vorn.app\\Sub\\x.png"), std::string(5000, 'P'));
  }

  // And every later start takes the fast path to the game.
  DeleteFileA((base + "\\game-started.txt").c_str());
  const LauncherRun later = run_launcher(base, {"later"});
  EXPECT_EQ(later.exit_code, 0);
  EXPECT_FALSE(later.console_seen);
  EXPECT_FALSE(later.box_seen) << later.box_text;
  EXPECT_EQ(wait_for_game(base).command_line, quoted_game(base) + " later");
}

const char kHang[] = "sleep=300000";

INSTANTIATE_TEST_SUITE_P(
    FirstLaunch, CutOff,
    testing::Combine(
        testing::Values(
            Moment{"extraction", Install::app_folder_lost, {}, "vorn.app\\slow.bin", extracted_again, half_an_extraction},
            Moment{"step 3 script",
                   Install::fresh,
                   {std::string("python.exe\tgen_bindings.py\twrite=build\\gen\\bindings.cpp:300\tsignal=\t") + kHang},
                   "",
                   reused},
            Moment{"compile step", Install::fresh, {std::string("*\t-c\tbarrier=3\tsignal=\t") + kHang}, "", reused},
            Moment{"windres done, link begun",
                   Install::rebuilt,
                   {std::string("g++.exe\tvorn.exe\tsignal=\t") + kHang},
                   "",
                   reused},
            Moment{"half a game linked",
                   Install::app_folder_lost,
                   {std::string("g++.exe\tvorn.exe\thalf-o=harness-game.exe\tsignal=\t") + kHang},
                   "",
                   reused,
                   half_a_game},
            Moment{"half a game linked under a read-only stamp",
                   Install::rebuilt,
                   {std::string("g++.exe\tvorn.exe\thalf-o=harness-game.exe\tsignal=\t") + kHang},
                   "",
                   reused,
                   half_a_game_under_no_stamp,
                   read_only_stamp},
            Moment{"extraction over a hidden marker",
                   Install::app_folder_lost,
                   {},
                   "vorn.app\\slow.bin",
                   extracted_again,
                   half_an_extraction_under_a_plain_marker,
                   hidden_marker}),
        testing::Values(Ending::launcher_alone, Ending::with_everything_it_started)),
    [](const testing::TestParamInfo<std::tuple<Moment, Ending>>& info) {
      std::string name = std::get<0>(info.param).name;
      name += std::get<1>(info.param) == Ending::launcher_alone ? " launcher alone" : " with everything it started";
      for (char& c : name) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

}  // namespace
